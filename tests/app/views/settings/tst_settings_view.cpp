/*
 * Tests of the settings page's role gate: when the page stops loading, which chips are locked,
 * which page each chip opens, and how every failure to learn the role falls back to a non-owner.
 * One global ScriptedRoleCheck stands in for the role check, and its two function objects decide
 * the stored identity and the backend's answer. init() resets these before each case to a stored
 * owner and to answerRole, which records the uid and user name it was asked for and answers with
 * g_role after 50 ms. Cases set g_role or swap the functions before building SettingsView, because
 * the view begins loading as soon as it is constructed. The last two cases exercise the real
 * SettingsRoleCheck against a fixture backend and a view built with no check.
 */
#include "app_context.h"
#include "client_backend_fixture.h"
#include "message_log_capture.h"

#include "platform/preferences.h"
#include "services/mobile_scanner_service.h"
#include "services/settings_role_check.h"
#include "views/items/barcode_view.h"
#include "views/settings/mobile_scanner_settings_view.h"
#include "views/settings/payment_method_view.h"
#include "views/settings/profile_view.h"
#include "views/settings/settings_view.h"
#include "views/settings/user_manage_screen.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <qcorotimer.h>

#include <stdexcept>

namespace {

// Role that answerRole returns. A null string leaves the role key out of the answer, which is the
// "no role" row.
QString g_role;
// answerRole stores the uid and user name it was last asked for here, so cases can check what the
// view sent.
QString g_askedUid;
QString g_askedUser;

// Records the arguments, waits 50 ms so the view is seen loading, then answers status ok, adding a
// role only when g_role is not null. An empty but non-null string would still be added as a role.
QCoro::Task<QVariantMap> answerRole(QString uid, QString username)
{
    g_askedUid = uid;
    g_askedUser = username;
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    QVariantMap answer { { "status", "ok" } };
    if (!g_role.isNull())
        answer.insert("role", g_role);
    co_return answer;
}

// Throws after 10 ms. The exception's text, "no network", reaches the log as "Settings load error:
// no network".
QCoro::Task<QVariantMap> failingCheck(QString, QString)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    throw std::runtime_error("no network");
}

// The stored identity padded with blanks. The cases expect "uid-1" and "OWNER" to be asked, so the
// blanks are trimmed before the check is made.
std::optional<SettingsRoleCheck::Identity> storedOwner()
{
    return SettingsRoleCheck::Identity { " uid-1 ", " OWNER " };
}

// The role check as each case scripts it: the stored owner and the scripted answer unless replaced.
class ScriptedRoleCheck : public SettingsRoleCheck
{
public:
    // Gives the base class null pointers; the two overrides below take the place of identity
    // loading and the account request.
    ScriptedRoleCheck()
        : SettingsRoleCheck(nullptr, nullptr)
    {
    }

    // Called on every load. It must be set before a view is built, and calling an empty
    // std::function throws std::bad_function_call.
    std::function<std::optional<Identity>()> identity;
    std::function<QCoro::Task<QVariantMap>(QString, QString)> account;

    std::optional<Identity> loadIdentity() override { return identity(); }
    QCoro::Task<QVariantMap> checkAccount(QString uid, QString username) override
    {
        return account(std::move(uid), std::move(username));
    }
};

// Shared by every case, which is why init() must restore functions that a case has replaced.
ScriptedRoleCheck g_check;

// Chip button found by the object name SettingsView derives from its label; null when no chip has
// that label.
QToolButton* chip(SettingsView& view, const QString& label)
{
    return view.findChild<QToolButton*>(SettingsView::chipObjectName(label));
}

} // namespace

class TstSettingsView : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before each case, so a replaced function or role never carries over to
    // the next one.
    void init()
    {
        g_check.identity = &storedOwner;
        g_check.account = &answerRole;
        g_role = QString();
    }

    // The role text sent back and whether it makes an owner. " Owner " counts after trimming and
    // lower-casing; a missing role does not.
    void ownerChipsFollowTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("owner");
        QTest::newRow("owner") << "owner" << true;
        QTest::newRow("capitals and blanks") << " Owner " << true;
        QTest::newRow("staff") << "manager" << false;
        QTest::newRow("no role") << QString() << false;
    }
    void ownerChipsFollowTheRole()
    {
        TestEnv env;
        QFETCH(QString, role);
        QFETCH(bool, owner);
        g_role = role;
        MessageLogCapture log({ "corvanta.access" });
        Preferences prefs(env.path() + "/prefs.json");
        SettingsView view(nullptr, &g_check, nullptr, prefs);
        // Until the role is known the page is only a progress indicator.
        QVERIFY(view.isLoading());
        // Stack index 0 is the loading page and index 1 is the content shown once the role is
        // known.
        QCOMPARE(view.findChild<QStackedWidget*>("settingsStack")->currentIndex(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 5000);
        QCOMPARE(g_askedUid, QString("uid-1"));
        QCOMPARE(g_askedUser, QString("OWNER"));
        QCOMPARE(view.isOwner(), owner);
        QCOMPARE(view.findChild<QStackedWidget*>("settingsStack")->currentIndex(), 1);
        // The log shows the trimmed, lower-cased role: " Owner " logs "owner", and a missing role
        // logs an empty value.
        QVERIFY(log.contains("SETTINGS CURRENT ROLE = " + role.trimmed().toLower()));
        QVERIFY(log.contains(QString("SETTINGS IS OWNER = ") + (owner ? "true" : "false")));
        // Each chip is locked exactly when its item is owner-only and the user is not the owner.
        for (const SettingsView::SettingsItem& item : SettingsView::items())
            QCOMPARE(chip(view, item.label)->property("locked").toBool(), item.ownerOnly && !owner);
        // After loading, the page shown first is the profile.
        QVERIFY(qobject_cast<ProfileView*>(view.currentSettingsPage()));
    }

    // Each chip swaps the page inside the settings view. "Payment Method" becomes selection 4 and
    // its chip stays checked.
    void chipsOpenTheirPages()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/prefs.json");
        g_role = "owner";
        SettingsView view(nullptr, &g_check, nullptr, prefs);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 5000);
        chip(view, "Print Barcode")->click();
        QVERIFY(qobject_cast<BarcodeView*>(view.currentSettingsPage()));
        chip(view, "Accounts Management")->click();
        auto* users = qobject_cast<UserManageScreen*>(view.currentSettingsPage());
        QVERIFY(users);
        // The accounts page opened from settings is neither in first-owner mode nor allowed a back
        // step.
        QVERIFY(!users->firstOwnerMode());
        QVERIFY(!users->allowBack());
        chip(view, "Payment Method")->click();
        QVERIFY(qobject_cast<PaymentMethodView*>(view.currentSettingsPage()));
        QCOMPARE(view.selectedIndex(), 4);
        QVERIFY(chip(view, "Payment Method")->isChecked());
    }

    // A salesman may open a chip that is not owner-only, but an owner-only chip raises an alert
    // and changes nothing.
    void ownerOnlyChipsRefuseOthers()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/prefs.json");
        MobileScannerService scanner(prefs, 0);
        g_role = "salesman";
        SettingsView view(nullptr, &g_check, &scanner, prefs);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 5000);
        chip(view, "Mobile Barcode Scanner")->click();
        // The scanner page is selection 2 and is open to a non-owner.
        QCOMPARE(view.selectedIndex(), 2);
        QVERIFY(qobject_cast<MobileScannerSettingsView*>(view.currentSettingsPage()));
        chip(view, "Accounts Management")->click();
        auto* alert = view.findChild<QDialog*>("ownerOnlyAlert");
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->findChild<QLabel*>("ownerOnlyAlertTitle")->text(), QString("Access Restricted"));
        QCOMPARE(alert->findChild<QLabel*>("ownerOnlyAlertText")->text(),
                 QString("Only owner can access other pages."));
        // The refused chip leaves the selection at 2, its own chip unchecked and the current page
        // unchanged.
        QCOMPARE(view.selectedIndex(), 2);
        QVERIFY(!chip(view, "Accounts Management")->isChecked());
        QVERIFY(!qobject_cast<UserManageScreen*>(view.currentSettingsPage()));
        alert->findChild<QPushButton*>("ownerOnlyAlertOk")->click();
        // After OK no alert can be found at all, so it is deleted and not only hidden.
        QTRY_VERIFY(!view.findChild<QDialog*>("ownerOnlyAlert"));
    }

    // kind 0 loads no identity, kind 1 loads a blank user name, and kind 2 has the account check
    // throw. Each row gives the log line expected.
    void failuresMakeANonOwner_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("no session") << 0 << "Settings load error: Session not found.";
        QTest::newRow("no user name") << 1 << "Settings load error: Session uid or username missing.";
        QTest::newRow("check fails") << 2 << "Settings load error: no network";
    }
    void failuresMakeANonOwner()
    {
        TestEnv env;
        QFETCH(int, kind);
        QFETCH(QString, logLine);
        // The scripted answer would make an owner, so only the failure decides the outcome.
        g_role = "owner";
        if (kind == 0)
            g_check.identity = [] { return std::optional<SettingsRoleCheck::Identity>(); };
        if (kind == 1)
            g_check.identity = [] { return std::optional(SettingsRoleCheck::Identity { "uid-1", "  " }); };
        if (kind == 2)
            g_check.account = &failingCheck;
        MessageLogCapture log({ "corvanta.access" });
        Preferences prefs(env.path() + "/prefs.json");
        SettingsView view(nullptr, &g_check, nullptr, prefs);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 5000);
        QVERIFY(!view.isOwner());
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
        // A failure also locks the owner-only chips.
        QVERIFY(chip(view, "Payment Method")->property("locked").toBool());
    }

    // The backend may return the answer as a JSON object or as compact JSON text, and the check
    // must read both.
    void defaultCheckAsksTheBackendForTheStoredSession_data()
    {
        QTest::addColumn<bool>("asText");
        QTest::newRow("object") << false;
        QTest::newRow("JSON text") << true;
    }
    void defaultCheckAsksTheBackendForTheStoredSession()
    {
        QFETCH(bool, asText);
        ClientBackendFixture fx;
        SupabaseClient* client = fx.client();
        const QString uid = fx.signedIn(client);
        QJsonObject seen;
        // Stands in for the backend's check_owner_role function, keeping its arguments so the case
        // can see whether and how it was asked.
        fx.server->registerFunction("check_owner_role", [&seen, asText](auto&, const QJsonObject& args) -> QJsonValue {
            seen = args;
            const QJsonObject answer { { "status", "ok" }, { "role", "Owner" } };
            if (asText)
                return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
            return answer;
        });
        Preferences prefs(fx.env.path() + "/session-prefs.json");
        SettingsRoleCheck check(client, &prefs);
        // The session record holds all five keys or none.
        prefs.setString("uid", uid);
        prefs.setString("username", "OWNER");
        prefs.setString("user_key", "k");
        prefs.setString("usermail", "shop@example.com");
        // With four of the five keys stored, the check returns false without asking the backend.
        QVERIFY(!QCoro::waitFor(check.loadIsOwner()));
        QVERIFY(seen.isEmpty());
        prefs.setString("session", "s");
        // Once the session key is stored, the check asks, and the answer "Owner" counts as owner
        // despite its capital.
        QVERIFY(QCoro::waitFor(check.loadIsOwner()));
        // Only the uid and user name are sent.
        QCOMPARE(seen, (QJsonObject { { "uid", uid }, { "username", "OWNER" } }));
    }

    // With no role check the view still finishes loading, but as a non-owner who was never asked
    // about.
    void withoutRoleCheckNobodyIsOwnerAndNothingIsAsked()
    {
        TestEnv env;
        Preferences prefs(env.path() + "/prefs.json");
        g_role = "owner";
        // Cleared so that a value left by an earlier case cannot make the emptiness check pass.
        g_askedUid.clear();
        SettingsView view(nullptr, nullptr, nullptr, prefs);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 5000);
        QVERIFY(!view.isOwner());
        QVERIFY(g_askedUid.isEmpty());
        QVERIFY(chip(view, "Accounts Management")->property("locked").toBool());
        // Without the phone scanner service the scanner page is there but shows nothing of a service.
        chip(view, "Mobile Barcode Scanner")->click();
        QCOMPARE(view.selectedIndex(), 2);
        // Selection 2 is taken, but the page shown there is not the scanner settings page.
        QVERIFY(!qobject_cast<MobileScannerSettingsView*>(view.currentSettingsPage()));
    }
};

#include "test_main.h"
CORVANTA_TEST_MAIN(TstSettingsView)
#include "tst_settings_view.moc"
