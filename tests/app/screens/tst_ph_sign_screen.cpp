/*
 * Tests the sign-up screen. Page pushes a "/signup" route that builds PhSignScreen on the
 * fixture's main client, fills its named fields and presses the sign-up button, while
 * phSignMessage finds whichever MessageDialog is shown at top level. category checks which
 * business category reaches control_init and the stored client row, and that sign-up is refused
 * when no category results. failures checks the dialog title, message and signup call count for
 * three refused cases, and splashGoesAfterItsTime checks the splash that covers the form. init
 * sets the shared splashMs to 0 so other tests see the form at once, and cleanup rejects leftover
 * dialogs so none is found by the next test.
 */
#include "app_context.h"
#include "session_fixture.h"

#include "screens/ph_sign_screen.h"
#include "ui/common/message_dialog.h"
#include "ui/sign_up_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Returns the first visible top-level MessageDialog, or null. Hidden dialogs left behind are
// skipped, and if two are shown, the order of topLevelWidgets decides which one is returned.
MessageDialog* phSignMessage()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<MessageDialog*>(w);
        if (d && d->isVisible())
            return d;
    }
    return nullptr;
}

// The page pointer is a QPointer, so it reads null once the navigator deletes the screen.
struct Page
{
    SessionRoutes routes;
    QPointer<PhSignScreen> page;

    explicit Page(SessionFixture& f)
    {
        routes.navigator.addRoute("/signup", [&f] { return new PhSignScreen(f.main); });
        routes.navigator.pushNamed("/signup");
        page = qobject_cast<PhSignScreen*>(routes.navigator.top());
    }
    // Looks a child up by object name and gives null when no child has that name, so every helper
    // below depends on the screen's object names.
    template <typename T> T* find(const char* name) const { return page->findChild<T*>(name); }
    void fill(const QString& category, const QString& other, const QString& name, const QString& email,
              const QString& password, bool privacy = true)
    {
        auto* combo = find<QComboBox>("categoryCombo");
        // findText gives -1 for a text not in the list, such as the empty choice in the "none
        // chosen" row, and setting -1 leaves the combo with no current item.
        combo->setCurrentIndex(combo->findText(category));
        find<QLineEdit>("otherCategoryField")->setText(other);
        find<QLineEdit>("businessNameField")->setText(name);
        find<QLineEdit>("emailField")->setText(email);
        find<QLineEdit>("passwordField")->setText(password);
        find<QCheckBox>("privacyCheckBox")->setChecked(privacy);
    }
    void press() { QTest::mouseClick(find<QPushButton>("signUpButton"), Qt::LeftButton); }
};

} // namespace

class TstPhSignScreen : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void init();
    void cleanup();
    void categories();
    void category_data();
    void category();
    void failures_data();
    void failures();
    void splashGoesAfterItsTime();
};

void TstPhSignScreen::init()
{
    PhSignScreen::splashMs() = 0;
}

void TstPhSignScreen::cleanup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<MessageDialog*>(w))
            d->reject();
    // No event loop runs between tests, so objects queued with deleteLater would otherwise linger.
    // Sending the posted DeferredDelete events here destroys them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstPhSignScreen::categories()
{
    const QStringList& c = SignUpUI::businessCategories();
    // category() selects "Pharmacy" and "Other" by their text, so both must be in this list;
    // "Other" is expected last.
    QCOMPARE(c.size(), 26);
    QCOMPARE(c.first(), QStringLiteral("Pharmacy"));
    QCOMPARE(c.at(18), QStringLiteral("Tea & Coffee Shop"));
    QCOMPARE(c.last(), QStringLiteral("Other"));
}

void TstPhSignScreen::category_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("sent"); // empty: refused with "Please fill up all fields"
    QTest::newRow("listed category") << "Pharmacy"
                                     << "ignored"
                                     << "Pharmacy";
    QTest::newRow("other, typed") << "Other"
                                  << "  Bike Shop "
                                  << "Bike Shop";
    QTest::newRow("other, nothing typed") << "Other"
                                          << "   "
                                          << "";
    QTest::newRow("none chosen") << ""
                                 << "Bike Shop"
                                 << "";
}

void TstPhSignScreen::category()
{
    QFETCH(QString, choice);
    QFETCH(QString, other);
    QFETCH(QString, sent);
    SessionFixture f;
    Page p(f);
    QCOMPARE(p.find<QLineEdit>("otherCategoryField")->isVisibleTo(p.page), false);
    // The name and password carry stray spaces, and the name is expected to arrive trimmed as
    // "Rahim Pharmacy".
    p.fill(choice, other, " Rahim Pharmacy ", "new@shop.example", "pass-word-1 ");
    QCOMPARE(p.find<QLineEdit>("otherCategoryField")->isVisibleTo(p.page), choice == "Other");
    // The log is cleared after the page is built, so only calls made by the press count. A refused
    // row must leave it empty.
    f.server->clearCallLog();
    p.press();
    if (sent.isEmpty()) {
        QTRY_VERIFY(phSignMessage());
        QCOMPARE(phSignMessage()->message(), QStringLiteral("Please fill up all fields"));
        QCOMPARE(f.server->callLog().size(), 0);
        return;
    }
    QTRY_COMPARE(p.routes.top(), QStringLiteral("/login"));
    QCOMPARE(f.calls("control_init"), 1);
    // Every control_init call in the log is checked; the count above makes that exactly one.
    for (const auto& r : f.server->callLog()) {
        if (r.name != "control_init")
            continue;
        const QJsonObject a = r.args.toObject();
        QCOMPARE(a.value("business_category").toString(), sent);
        QCOMPARE(a.value("pharmacy_name").toString(), QStringLiteral("Rahim Pharmacy"));
        QCOMPARE(a.value("email").toString(), QStringLiteral("new@shop.example"));
        QCOMPARE(a.value("device").toString(), QStringLiteral("pc"));
        // The uid must equal the id the server gave the new address, which ties control_init to
        // the account that sign-up created.
        QCOMPARE(a.value("uid").toString(), f.server->userIdByEmail("new@shop.example"));
    }
    const QJsonArray client
        = f.server->rows("control_client", { { "uid", f.server->userIdByEmail("new@shop.example") } });
    // The chosen category is also expected under pplan.extra6 of the client row stored for that
    // uid.
    QCOMPARE(client.first().toObject().value("pplan").toObject().value("extra6").toString(), sent);
}

void TstPhSignScreen::failures_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("privacy");
    QTest::addColumn<bool>("initFails");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("signUps");
    // signUps is the expected number of "signup" calls. It is 1 when the address is taken or
    // control_init fails, and 0 when the privacy box is clear, which is refused before any call.
    QTest::newRow("address taken") << "demo@corvanta.local" << true << false << "Signup Failed"
                                   << "User already registered" << 1;
    QTest::newRow("control_init fails") << "fresh@shop.example" << true << true << "Signup Failed"
                                        << "init is down" << 1;
    QTest::newRow("privacy box clear") << "fresh@shop.example" << false << false << "Warning"
                                       << "Please accept Privacy policy" << 0;
}

void TstPhSignScreen::failures()
{
    QFETCH(QString, email);
    QFETCH(bool, privacy);
    QFETCH(bool, initFails);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(int, signUps);
    SessionFixture f;
    // control_init then answers with status 500 and this message, which the dialog is expected to
    // show word for word.
    if (initFails)
        f.server->injectError("control_init", "init is down", 500);
    Page p(f);
    p.fill("Bakery", {}, "Sweet Home", email, "pass-word-1", privacy);
    f.server->clearCallLog();
    p.press();
    QTRY_VERIFY(phSignMessage());
    QCOMPARE(phSignMessage()->title(), title);
    QCOMPARE(phSignMessage()->message(), message);
    QCOMPARE(f.calls("signup"), signUps);
    // After each failure the page stays on "/signup", its busy state clears, and the typed inputs
    // are kept.
    QCOMPARE(p.routes.top(), QStringLiteral("/signup"));
    QTRY_VERIFY(!p.page->isBusy());
    QCOMPARE(p.find<QLineEdit>("emailField")->text(), email); // inputs stay
}

void TstPhSignScreen::splashGoesAfterItsTime()
{
    SessionFixture f;
    // Set after init's 0 and before Page builds the screen, so only this page gets a 200 ms
    // splash.
    PhSignScreen::splashMs() = 200;
    Page p(f);
    QVERIFY(p.page->splashShown());
    // The form takes no input while covered: typing then is not silently lost in a hidden field.
    QVERIFY(!p.page->form()->isEnabled());
    QTest::keyClicks(p.find<QLineEdit>("emailField"), "lost@shop.example");
    QCOMPARE(p.find<QLineEdit>("emailField")->text(), QString());
    // Halfway through, after 100 of 200 ms, the splash must still cover the form. QTRY then waits
    // for it to go and for the form to be enabled again.
    QTest::qWait(PhSignScreen::splashMs() / 2);
    QVERIFY(p.page->splashShown());
    QTRY_VERIFY(!p.page->splashShown());
    QVERIFY(p.page->form()->isEnabled());
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstPhSignScreen)
#include "tst_ph_sign_screen.moc"
