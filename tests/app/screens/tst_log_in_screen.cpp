/*
 * Tests the log-in page against a session fixture backed by a local server. It covers the
 * user-name filter on its own and on the typed field, and how each scripted login_user_check
 * answer sequence ends: saved record, route, sign-outs, the dialog left showing and the arguments
 * sent. It also checks that missing input or an unaccepted privacy box warns before any call, the
 * server's wrong-password text, the reset mail, and focus after a sign-out. init sets privacy as
 * accepted before every test. cleanup closes leftover message dialogs so that logInMessage in the
 * next test cannot find an old one.
 */
#include "app_context.h"
#include "session_fixture.h"

#include "screens/log_in_screen.h"
#include "ui/common/message_dialog.h"
#include "utils/user_name_filter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Returns the first visible message dialog among the top-level windows, or nullptr. The tests
// treat null as "no message shown", which lets title and message compare to empty strings.
MessageDialog* logInMessage()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<MessageDialog*>(w);
        if (d && d->isVisible())
            return d;
    }
    return nullptr;
}

// Rejects every message dialog, visible or not. It then delivers the queued deferred deletions, so
// objects scheduled with deleteLater are destroyed before another search of the top-level windows.
void closeDialogs()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<MessageDialog*>(w))
            d->reject();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds the page through the navigator, so any route the page pushes can be read from that same
// navigator. The page is held in a QPointer because a successful sign-in can replace and delete
// it; the pointer then turns null, which the wait after a press allows for.
struct Screen
{
    SessionRoutes routes;
    QPointer<LogInScreen> screen;

    explicit Screen(SessionFixture& f)
    {
        // The store outlives each test's environment: no record is left from an earlier test.
        LocalSession::clearNow(f.prefs);
        // The factory captures the fixture by reference, so the fixture must outlive the routes;
        // each test declares the fixture before the Screen.
        routes.navigator.addRoute("/login", [&f] { return new LogInScreen(f.main, &f.prefs); });
        routes.navigator.pushNamed("/login");
        screen = qobject_cast<LogInScreen*>(routes.navigator.top());
    }
    // E-mail and password are set whole, but the user name is typed key by key so that it passes
    // through the field's typing filter.
    void fill(const QString& email, const QString& password, const QString& user)
    {
        screen->findChild<QLineEdit*>("emailField")->setText(email);
        screen->findChild<QLineEdit*>("passwordField")->setText(password);
        QTest::keyClicks(screen->findChild<QLineEdit*>("usernameField"), user);
    }
    void press() { QTest::mouseClick(screen->findChild<QPushButton*>("loginButton"), Qt::LeftButton); }
};

} // namespace

class TstLogInScreen : public QObject
{
    Q_OBJECT
    TestEnv m_processEnv;

private slots:
    void init();
    void cleanup();
    void userNameFilter_data();
    void userNameFilter();
    void userNameFieldRefusesTyping();
    void answers_data();
    void answers();
    void missingInputAndPrivacyCallNothing_data();
    void missingInputAndPrivacyCallNothing();
    void wrongPasswordShowsTheServersText();
    void passwordReset();
    void typingAfterASignOutReachesTheEmailField();
};

void TstLogInScreen::init()
{
    LogInScreen::setPrivacyAccepted(true);
}

void TstLogInScreen::cleanup()
{
    closeDialogs();
}

// Accepted: letters, digits, single blanks between words and one trailing blank. Rejected: a
// leading blank, two blanks in a row, punctuation, non-ASCII letters and tabs.
void TstLogInScreen::userNameFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("letters and digits") << "User2" << true;
    QTest::newRow("words") << "Rahim Uddin 2" << true;
    QTest::newRow("one blank at the end") << "Rahim " << true;
    QTest::newRow("leading blank") << " Rahim" << false;
    QTest::newRow("two blanks") << "Rahim  Uddin" << false;
    QTest::newRow("underscore") << "rahim_1" << false;
    QTest::newRow("dot") << "r.uddin" << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("রহিম") << false;
    QTest::newRow("tab") << "a\tb" << false;
}

void TstLogInScreen::userNameFilter()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(UserNameFilter::accepts(text), accepted);
}

void TstLogInScreen::userNameFieldRefusesTyping()
{
    SessionFixture f;
    Screen s(f);
    auto* field = s.screen->findChild<QLineEdit*>("usernameField");
    // Each refused key is dropped on its own: the leading blank, the underscore and the second of
    // the two blanks. From " Ra_him  Ud din " this leaves "Rahim Ud din ", keeping the single
    // trailing blank.
    QTest::keyClicks(field, " Ra_him  Ud din ");
    QCOMPARE(field->text(), QStringLiteral("Rahim Ud din "));
}

void TstLogInScreen::answers_data()
{
    // A scripted login_user_check: the answers it gives in turn; "x" = no answer expected.
    QTest::addColumn<QJsonArray>("script");
    // confirmTakeOver picks the confirm or cancel button on the take-over question. checkCalls is
    // how many times the check runs, and signOuts counts logout calls. An empty title and message
    // mean no dialog is left showing.
    QTest::addColumn<bool>("confirmTakeOver");
    QTest::addColumn<int>("checkCalls");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("signOuts");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    // The name comes back padded with blanks; the saved record must hold it trimmed, as "User2".
    const QJsonObject ok {
        { "status", "ok" }, { "session", "tok-1" }, { "user_key", "key-1" }, { "username", " User2 " }
    };
    const QJsonObject confirm { { "status", "confirm" } };
    QTest::newRow("ok") << QJsonArray { ok } << false << 1 << true << "/home" << 0 << ""
                        << "";
    QTest::newRow("confirm, taken over") << QJsonArray { confirm, ok } << true << 2 << true << "/home" << 0 << ""
                                         << "";
    // Cancelling the take-over question makes no second check, but still signs out and stays on
    // login.
    QTest::newRow("confirm, cancelled") << QJsonArray { confirm } << false << 1 << false << "/login" << 1 << ""
                                        << "";
    QTest::newRow("confirm, take-over refused with reason")
        << QJsonArray { confirm, QJsonObject { { "status", "denied" }, { "reason", "Try later" } } } << true << 2
        << false << "/login" << 1 << "Login Failed"
        << "Try later";
    QTest::newRow("confirm, take-over refused without reason")
        << QJsonArray { confirm, QJsonObject { { "status", "busy" } } } << true << 2 << false << "/login" << 1
        << "Login Failed"
        << "Overwrite failed";
    QTest::newRow("denied with reason") << QJsonArray { QJsonObject { { "status", "denied" },
                                                                      { "reason", "Inactive user" } } }
                                        << false << 1 << false << "/login" << 1 << "Access Denied"
                                        << "Inactive user";
    QTest::newRow("denied without reason") << QJsonArray { QJsonObject { { "status", "denied" } } } << false << 1
                                           << false << "/login" << 1 << "Access Denied"
                                           << "Login blocked";
    // An unknown status signs out silently: no dialog is shown.
    QTest::newRow("other status") << QJsonArray { QJsonObject { { "status", "maintenance" } } } << false << 1 << false
                                  << "/login" << 1 << ""
                                  << "";
    QTest::newRow("ok without session") << QJsonArray { QJsonObject {
        { "status", "ok" }, { "user_key", "k" }, { "username", "u" } } }
                                        << false << 1 << false << "/login" << 1 << "Login Failed"
                                        << "The sign-in answer carries no session";
    // The ok answer arrives as a compact JSON string rather than an object, and must still lead to
    // a saved session.
    QTest::newRow("answer as JSON text") << QJsonArray { QString::fromUtf8(
        QJsonDocument(ok).toJson(QJsonDocument::Compact)) }
                                         << false << 1 << true << "/home" << 0 << ""
                                         << "";
}

void TstLogInScreen::answers()
{
    QFETCH(QJsonArray, script);
    QFETCH(bool, confirmTakeOver);
    QFETCH(int, checkCalls);
    QFETCH(bool, saved);
    QFETCH(QString, route);
    QFETCH(int, signOuts);
    QFETCH(QString, title);
    QFETCH(QString, message);

    SessionFixture f;
    int turn = 0;
    // Hands out the script's answers in call order and repeats the last one once the script runs
    // out; turn counts the calls. For {confirm, ok}, the first call gets confirm (turn 0→1) and
    // the second gets ok (turn 1→2).
    f.server->registerFunction("login_user_check", [&](localbackend::CallContext&, const QJsonObject&) {
        return script.at(qMin(turn++, script.size() - 1));
    });
    Screen s(f);
    s.routes.stack.show();
    // Clearing the log drops calls made while setting up, so the counts below cover only what the
    // press caused.
    f.server->clearCallLog();
    s.fill(f.shop.email, f.shop.password + "  ", "user2 "); // typed values are trimmed
    s.press();

    // Only scripts that start with "confirm" raise the take-over question, which must be answered
    // before the sign-in can finish.
    if (script.first().toObject().value("status") == QLatin1String("confirm")) {
        QTRY_VERIFY(logInMessage());
        MessageDialog* question = logInMessage();
        QCOMPARE(question->title(), QStringLiteral("Warning"));
        QVERIFY(question->message().startsWith("You are logging in using an already logged-in user name."));
        QTest::mouseClick(
            question->findChild<QPushButton*>(confirmTakeOver ? "dialogConfirmButton" : "dialogCancelButton"),
            Qt::LeftButton);
    }
    QTRY_VERIFY(!s.screen || !s.screen->isBusy()); // the sign-in has run to its end (a gone screen: after the route)

    QCOMPARE(turn, checkCalls);
    // control_init runs exactly once on every path, including those that end in failure.
    QCOMPARE(f.calls("control_init"), 1);
    QCOMPARE(bool(LocalSession::loadNow(f.prefs)), saved);
    if (saved) {
        const auto record = *LocalSession::loadNow(f.prefs);
        QCOMPARE(record.value("uid"), f.shop.uid);
        QCOMPARE(record.value("username"), QStringLiteral("User2")); // the backend's form, trimmed
        QCOMPARE(record.value("usermail"), f.shop.email);
        QCOMPARE(record.value("session"), QStringLiteral("tok-1"));
        QCOMPARE(record.value("user_key"), QStringLiteral("key-1"));
    }
    QCOMPARE(s.routes.top(), route);
    QCOMPARE(f.calls("logout"), signOuts);
    // The client keeps a session only when the record was saved; every failing path signs out.
    QCOMPARE(f.main->auth().currentSession().has_value(), saved);
    MessageDialog* shown = logInMessage();
    QCOMPARE(shown ? shown->title() : QString(), title);
    QCOMPARE(shown ? shown->message() : QString(), message);

    // What reached the backend: the typed values, trimmed, and the take-over flag.
    QList<bool> forces;
    // Every check call must carry the trimmed name "user2", the e-mail and device "pc"; the
    // take-over flag of each call is collected.
    for (const auto& r : f.server->callLog()) {
        if (r.name != "login_user_check")
            continue;
        const QJsonObject a = r.args.toObject();
        QCOMPARE(a.value("username").toString(), QStringLiteral("user2"));
        QCOMPARE(a.value("email").toString(), f.shop.email);
        QCOMPARE(a.value("device").toString(), QStringLiteral("pc"));
        forces << a.value("force").toBool();
    }
    QCOMPARE(forces.size(), checkCalls);
    // With a take-over, the first check goes without force and the second with it.
    if (checkCalls == 2)
        QCOMPARE(forces, (QList<bool> { false, true }));
}

void TstLogInScreen::missingInputAndPrivacyCallNothing_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("privacy");
    QTest::addColumn<QString>("message");
    // The privacy row has every field filled, so its warning can only come from the unchecked box.
    QTest::newRow("privacy box clear") << "demo@corvanta.local"
                                       << "USER2" << false << "Please accept Privacy policy";
    // An e-mail of blanks alone counts as missing.
    QTest::newRow("blank e-mail") << "   "
                                  << "USER2" << true << "Please fill up all fields";
    QTest::newRow("no user name") << "demo@corvanta.local"
                                  << "" << true << "Please fill up all fields";
}

void TstLogInScreen::missingInputAndPrivacyCallNothing()
{
    QFETCH(QString, email);
    QFETCH(QString, user);
    QFETCH(bool, privacy);
    QFETCH(QString, message);
    SessionFixture f;
    // The static setting has to be made before the page is built; the next checks show that the
    // checkbox starts in that state.
    LogInScreen::setPrivacyAccepted(privacy);
    Screen s(f);
    QCOMPARE(s.screen->findChild<QCheckBox*>("privacyCheckBox")->isChecked(), privacy);
    f.server->clearCallLog();
    s.fill(email, "corvanta-demo", user);
    s.press();
    QTRY_VERIFY(logInMessage());
    QCOMPARE(logInMessage()->title(), QStringLiteral("Warning"));
    QCOMPARE(logInMessage()->message(), message);
    // The warning comes from the check before anything is sent, and nothing is sent after it.
    QVERIFY(f.server->callLog().isEmpty());
}

// A rejected password stops at the sign-in itself. The server's text is shown as it is, no user
// check is made, no record is saved and the page is no longer busy.
void TstLogInScreen::wrongPasswordShowsTheServersText()
{
    SessionFixture f;
    Screen s(f);
    s.fill(f.shop.email, "not-the-password", "USER2");
    s.press();
    QTRY_VERIFY(logInMessage());
    QCOMPARE(logInMessage()->title(), QStringLiteral("Login Failed"));
    QCOMPARE(logInMessage()->message(), QStringLiteral("Invalid login credentials"));
    QCOMPARE(f.calls("login_user_check"), 0);
    QVERIFY(!LocalSession::loadNow(f.prefs));
    QVERIFY(!s.screen->isBusy());
}

void TstLogInScreen::passwordReset()
{
    SessionFixture f;
    Screen s(f);
    // The first click, with the e-mail field empty, only warns.
    auto* link = s.screen->findChild<QPushButton*>("resetPasswordLink");
    QTest::mouseClick(link, Qt::LeftButton);
    QTRY_VERIFY(logInMessage());
    QCOMPARE(logInMessage()->message(), QStringLiteral("Please enter your Gmail first"));
    // Closing the warning makes the next logInMessage find the new dialog, not this one.
    closeDialogs();

    // The address is padded with blanks; the recover call must carry it trimmed.
    s.screen->findChild<QLineEdit*>("emailField")->setText("  " + f.shop.email + " ");
    QTest::mouseClick(link, Qt::LeftButton);
    QTRY_VERIFY(logInMessage());
    QCOMPARE(logInMessage()->title(), QStringLiteral("Reset Mail Sent"));
    bool sent = false;
    for (const auto& r : f.server->callLog()) {
        if (r.name == "recover") {
            QCOMPARE(r.args.toObject().value("email").toString(), f.shop.email);
            QVERIFY(r.args.toObject().value("redirect_to").toString().endsWith("/reset-password"));
            sent = true;
        }
    }
    QVERIFY(sent);
}

// After a log-out the main frame, which held the keyboard focus, is replaced by this page: the first keys typed
// must land in the e-mail field, not nowhere.
void TstLogInScreen::typingAfterASignOutReachesTheEmailField()
{
    SessionRoutes routes;
    routes.navigator.addRoute("/home", [] {
        auto* page = new QWidget;
        auto* field = new QLineEdit(page);
        field->setObjectName("homeField");
        return page;
    });
    // The page gets no client and no store, since only keyboard focus is checked.
    routes.navigator.addRoute("/login", [] { return new LogInScreen(nullptr, nullptr); });
    routes.navigator.pushNamed("/home");
    QVERIFY(QTest::qWaitForWindowExposed(&routes.stack));
    // The window has to be active before any widget in it can take keyboard focus; hasFocus is
    // retried because focus arrives through events.
    routes.stack.activateWindow();
    auto* homeField = routes.navigator.top()->findChild<QLineEdit*>("homeField");
    homeField->setFocus();
    QTRY_VERIFY(homeField->hasFocus());

    // Replaces the home page, together with its focused field, by the log-in page.
    routes.navigator.removeAllAndPush(QStringLiteral("/login"));
    auto* screen = qobject_cast<LogInScreen*>(routes.navigator.top());
    QVERIFY(screen);
    auto* email = screen->findChild<QLineEdit*>("emailField");
    QTRY_VERIFY(email->hasFocus());
    // The keys go to whatever widget has focus, so the e-mail text proves that focus landed there.
    QTest::keyClicks(QApplication::focusWidget(), "demo@corvanta.local");
    QCOMPARE(email->text(), QString("demo@corvanta.local"));
}

#include "test_main.h"
CORVANTA_TEST_MAIN(TstLogInScreen)
#include "tst_log_in_screen.moc"
