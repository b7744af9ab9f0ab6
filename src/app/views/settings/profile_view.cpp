/*
 * Shows the signed-in user's shop or branch, username and mail, with log-out, and for an owner a
 * delete-all-data flow. The constructor starts two coroutines that run independently. init reads
 * the local session and then the user's role from control_logusers. initData reads the shop name
 * from control_client and then subscribes to updates of that row to reload it. Both end with
 * setLoading(false), and loaded is emitted only on the first change from loading to loaded.
 * Delete-all goes through a warning, a password check that must sign in to this same account, a
 * final confirmation, and then a long server call.
 */
#include "views/settings/profile_view.h"

#include "backend/failure_text.h"
#include "backend/supabase_client.h"
#include "core/log_categories.h"
#include "core/route_navigator.h"
#include "services/owner_call.h"
#include "services/sign_in_service.h"
#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "utils/local_session.h"
#include "utils/session_guard.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcorosignal.h>

#include <stdexcept>

namespace {

// Deleting a whole account's records is one long transaction on the server: it gets more time than a plain call.
constexpr int kDeleteAllTimeoutMs = 120000;

// An empty value shows as a dash. For example ("Username", "") gives "Username: -".
QString lineText(const QString& label, const QString& value)
{
    return label + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("-") : value);
}

QLabel* infoLine(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AppTheme::setRole(label, AppTheme::Role::largeText);
    return label;
}

// Thrown only inside loadShopName's try block, so it ends up in the log and never reaches the
// user.
std::runtime_error notAnObject()
{
    return std::runtime_error("pplan is not a JSON object");
}

} // namespace

ProfileView::ProfileView(backend::SupabaseClient* client, Preferences& prefs, SessionGuard* session, QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_session(session)
{
    setObjectName(QStringLiteral("profileView"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Profile"), this);
    title->setObjectName(QStringLiteral("profileTitle"));
    AppTheme::setRole(title, AppTheme::Role::screenTitle);
    layout->addWidget(title);
    m_progress = new BusyIndicator(this);
    m_progress->setObjectName(QStringLiteral("profileLoading"));
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_content = new QWidget(this);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 8, 0, 0);
    content->setSpacing(10);
    m_shop = infoLine(QStringLiteral("profileShopName"), m_content);
    m_user = infoLine(QStringLiteral("profileUserName"), m_content);
    m_mail = infoLine(QStringLiteral("profileMail"), m_content);
    content->addWidget(m_shop);
    content->addWidget(m_user);
    content->addWidget(m_mail);
    m_logout = new QPushButton(QStringLiteral("Log Out"), m_content);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    AppTheme::setRole(m_logout, AppTheme::Role::actionButton);
    content->addWidget(m_logout, 0, Qt::AlignLeft);
    content->addSpacing(16);
    m_deleteHint = new QLabel(QStringLiteral("Delete all existing data and start fresh if needed."), m_content);
    m_deleteHint->setObjectName(QStringLiteral("deleteAllHint"));
    m_deleteHint->setWordWrap(true);
    content->addWidget(m_deleteHint);
    m_deleteAll = new QPushButton(QStringLiteral("Click to show delete process"), m_content);
    m_deleteAll->setObjectName(QStringLiteral("deleteAllButton"));
    AppTheme::setRole(m_deleteAll, AppTheme::Role::dangerButton);
    content->addWidget(m_deleteAll, 0, Qt::AlignLeft);
    layout->addWidget(m_content);
    layout->addStretch();

    connect(m_logout, &QPushButton::clicked, this, [this] { confirmLogout(); });
    connect(m_deleteAll, &QPushButton::clicked, this, [this] { showDeleteAllWarning(); });

    refresh();
    // Both start together; whichever ends first ends the loading state.
    init();
    initData();
}

// Drops the realtime subscription so the client does not keep it after the page is gone.
ProfileView::~ProfileView()
{
    removeAccountChannel();
}

// Called after every field change. The mail line and both delete controls show only when isOwner()
// holds.
void ProfileView::refresh()
{
    m_progress->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    m_shop->setText(lineText(QStringLiteral("Shop/Branch"), m_shopName));
    m_user->setText(lineText(QStringLiteral("Username"), m_username));
    m_mail->setText(lineText(QStringLiteral("Gmail"), m_email));
    m_mail->setVisible(isOwner());
    m_deleteHint->setVisible(isOwner());
    m_deleteAll->setVisible(isOwner());
}

// Emits loaded only on a change from true to false. When init and loadShopName both end, the first
// call emits and the second does not.
void ProfileView::setLoading(bool loading)
{
    const bool ended = m_loading && !loading;
    m_loading = loading;
    refresh();
    if (ended)
        emit loaded();
}

void ProfileView::msg(const QString& text)
{
    SnackBar::show(this, text);
}

// Errors are only logged. The loading state ends whether or not the local and remote reads
// succeeded.
QCoro::Task<> ProfileView::init()
{
    QPointer<ProfileView> self(this);
    try {
        co_await loadLocal();
        if (self)
            co_await loadRemoteOnce();
    } catch (...) {
        qCDebug(lcStaff).noquote() << QStringLiteral("Profile init error: ")
                + FailureText::of(std::current_exception());
    }
    if (self)
        setLoading(false);
}

// Values from the local record come first. The auth session only fills in an account id or mail
// that is still empty.
QCoro::Task<> ProfileView::loadLocal()
{
    QPointer<ProfileView> self(this);
    const auto record = co_await LocalSession::load(m_prefs);
    if (!self)
        co_return;
    if (record) {
        m_accountId = record->value(LocalSession::kUid);
        m_username = record->value(LocalSession::kUsername);
        m_email = record->value(LocalSession::kUsermail);
    }
    if (m_client) {
        if (const auto session = m_client->auth().currentSession()) {
            if (m_accountId.isEmpty())
                m_accountId = session->userId;
            if (m_email.isEmpty())
                m_email = session->email;
        }
    }
    refresh();
}

// Without an account id or client, the role is left as it was. A blank username clears it. The
// role is trimmed and lower-cased. A missing row or a failed query leaves it empty.
QCoro::Task<> ProfileView::loadRemoteOnce()
{
    QPointer<ProfileView> self(this);
    if (m_accountId.isEmpty() || !m_client)
        co_return;
    const QString username = m_username.trimmed();
    if (username.isEmpty()) {
        m_role.clear();
        refresh();
        co_return;
    }
    QString role;
    try {
        const auto row = co_await m_client->from(QStringLiteral("control_logusers"))
                             .select(QStringLiteral("uid, username, name, role"))
                             .eq(QStringLiteral("uid"), m_accountId)
                             .eq(QStringLiteral("username"), username)
                             .maybeSingle();
        if (row) {
            role = row->value(QStringLiteral("role")).toString().trimmed().toLower();
            qCDebug(lcStaff).noquote() << QStringLiteral("PROFILE CURRENT USER: uid=")
                    + row->value(QStringLiteral("uid")).toString() + QStringLiteral(", username=")
                    + row->value(QStringLiteral("username")).toString() + QStringLiteral(", role=") + role;
        }
    } catch (...) {
        role.clear();
        qCDebug(lcStaff).noquote() << QStringLiteral("Profile remote user load error: ")
                + FailureText::of(std::current_exception());
    }
    if (!self)
        co_return;
    m_role = role;
    refresh();
}

// Subscribes only after the first shop-name read, so the initial read and the realtime updates
// never start at the same moment.
QCoro::Task<> ProfileView::initData()
{
    QPointer<ProfileView> self(this);
    co_await loadShopName();
    if (self)
        listenAccountRecord();
}

// Also re-run from the realtime callback. With no signed-in user it just ends loading. pplan may
// be an object or a JSON string of one. Its "extra4" key gives the shop name: a string as is, a
// number as text, and anything else an empty name. A null or missing pplan keeps the current name.
QCoro::Task<> ProfileView::loadShopName()
{
    QPointer<ProfileView> self(this);
    const QString uid = m_client ? m_client->auth().currentUserId() : QString();
    if (uid.isEmpty()) {
        setLoading(false);
        co_return;
    }
    try {
        const auto row = co_await m_client->from(QStringLiteral("control_client"))
                             .select(QStringLiteral("pplan"))
                             .eq(QStringLiteral("uid"), uid)
                             .maybeSingle();
        if (!self)
            co_return;
        const QJsonValue plan = row ? row->value(QStringLiteral("pplan")) : QJsonValue();
        if (!plan.isNull() && !plan.isUndefined()) {
            QJsonObject object = plan.toObject();
            // Text that is not valid JSON parses to an empty object, so the shop name becomes
            // empty.
            if (plan.isString())
                object = QJsonDocument::fromJson(plan.toString().toUtf8()).object();
            else if (!plan.isObject())
                throw notAnObject();
            const QJsonValue name = object.value(QStringLiteral("extra4"));
            m_shopName
                = name.isString() ? name.toString() : (name.isDouble() ? name.toVariant().toString() : QString());
        }
    } catch (...) {
        qCDebug(lcStaff).noquote() << QStringLiteral("LOAD ERROR: ") + FailureText::of(std::current_exception());
    }
    if (self)
        setLoading(false);
}

// Removes any earlier channel first, so repeated calls keep a single subscription. Only updates to
// this user's row are delivered. The callback holds a QPointer and does nothing once the page is
// gone.
void ProfileView::listenAccountRecord()
{
    if (!m_client)
        return;
    const QString uid = m_client->auth().currentUserId();
    if (uid.isEmpty())
        return;
    removeAccountChannel();
    QPointer<ProfileView> self(this);
    m_channel = m_client->channel(QStringLiteral("control_client_") + uid);
    m_channel
        ->onPostgresChanges(
            backend::ChangeEvent::Update, QStringLiteral("control_client"), QStringLiteral("uid=eq.") + uid,
            [self](const backend::RealtimeChange& change) {
                qCDebug(lcStaff).noquote() << QStringLiteral("control_client updated: ")
                        + QString::fromUtf8(QJsonDocument(change.record).toJson(QJsonDocument::Compact));
                if (self)
                    self->loadShopName();
            })
        .subscribe();
}

void ProfileView::removeAccountChannel()
{
    if (m_channel && m_client)
        m_client->removeChannel(m_channel);
    m_channel = nullptr;
}

// Logs out only after a "Yes", and only while the page still exists.
QCoro::Task<> ProfileView::confirmLogout()
{
    QPointer<ProfileView> self(this);
    const bool yes = co_await MessageDialog::confirm(this, QStringLiteral("Confirm Logout"),
                                                     QStringLiteral("Are you sure you want to log out?"),
                                                     QStringLiteral("No"), QStringLiteral("Yes"));
    if (self && yes)
        co_await handleLogout();
}

// Stops the session guard, clears the local record, signs out of auth, and then replaces the whole
// route stack with the sign-up screen. A failed sign-out is ignored. Navigation is skipped if the
// page was destroyed during the waits.
QCoro::Task<> ProfileView::handleLogout()
{
    QPointer<ProfileView> self(this);
    // Supervision ends with the log-out: left running, its timers would go on checking a session
    // that no longer exists.
    if (m_session)
        m_session->stop();
    co_await LocalSession::clear(m_prefs);
    if (m_client) {
        try {
            co_await m_client->auth().signOut();
        } catch (...) {
            // The local record is gone and the auth session is dropped locally in any case.
        }
    }
    if (!self)
        co_return;
    if (RouteNavigator* navigator = RouteNavigator::instance())
        navigator->removeAllAndPush(QStringLiteral("/signup"));
}

// Any "Cancel" or "No", a failed password check, or the page going away stops the chain before
// anything is deleted. Ownership is checked only once, at the start.
QCoro::Task<> ProfileView::showDeleteAllWarning()
{
    QPointer<ProfileView> self(this);
    if (!isOwner())
        co_return;
    const bool next = co_await MessageDialog::confirm(
        this, QStringLiteral("Warning"),
        QStringLiteral("You are going to delete all data and cannot get it back.\n\nIf you are sure, click Next."),
        QStringLiteral("Cancel"), QStringLiteral("Next"));
    if (!self || !next)
        co_return;
    const bool verified = co_await showDeleteAllPasswordDialog();
    if (!self || !verified)
        co_return;
    const bool confirmed = co_await showDeleteAllConfirmDialog();
    if (!self || !confirmed)
        co_return;
    co_await deleteAllDataUnderUid();
}

// Resolves true only when the entered password signs in to this page's account id. The dialog has
// no WA_DeleteOnClose and is freed here after it finishes.
QCoro::Task<bool> ProfileView::showDeleteAllPasswordDialog()
{
    QPointer<ProfileView> self(this);
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("deleteAllPasswordDialog"));
    dialog->setWindowTitle(QStringLiteral("Enter Password"));
    dialog->setModal(true);
    dialog->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Enter Password"), dialog);
    AppTheme::setRole(title, AppTheme::Role::panelTitle);
    layout->addWidget(title);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("deleteAllPasswordField"));
    field->setPlaceholderText(QStringLiteral("Password"));
    field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("deleteAllPasswordCancel"));
    auto* busy = new BusyIndicator(dialog);
    busy->setFixedSize(18, 18);
    busy->hide();
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("deleteAllPasswordOk"));
    row->addWidget(cancel);
    row->addWidget(busy);
    row->addWidget(ok);
    layout->addLayout(row);
    // Enter in the field confirms, as in the other password dialogs; no button takes Enter for itself, or it would
    // be "Cancel", the first one.
    cancel->setAutoDefault(false);
    ok->setAutoDefault(false);
    connect(field, &QLineEdit::returnPressed, ok, [ok] {
        if (ok->isEnabled())
            ok->click();
    });
    // "Cancel" (or Escape) closes it and ends delete-all.
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    // Captures raw pointers to the dialog's children. The check coroutine calls it only after
    // confirming the dialog still exists.
    const auto setBusy = [cancel, ok, busy](bool on) {
        cancel->setEnabled(!on);
        ok->setEnabled(!on);
        busy->setVisible(on);
    };
    connect(ok, &QPushButton::clicked, dialog, [self, dialog, field, setBusy] {
        if (!self || !dialog)
            return;
        const QString password = field->text().trimmed();
        if (password.isEmpty()) {
            // Shown in the dialog: a message on the page would lie under the dialog's shade.
            SnackBar::show(dialog, QStringLiteral("Password required"));
            return;
        }
        setBusy(true);
        // The click handler returns at once. This coroutine takes its own copies of the guards,
        // the mail and the password so it can outlive the handler. The mail is m_email as it
        // stands at the time of the click.
        [](QPointer<ProfileView> page, QPointer<QDialog> box, QString email, QString password,
           std::function<void(bool)> busyState) -> QCoro::Task<> {
            QString uid;
            bool signedIn = false;
            try {
                backend::SupabaseClient* client = page ? page->m_client.data() : nullptr;
                uid = co_await SignInService::verifyPassword(client, email, password);
                signedIn = true;
            } catch (...) {
                signedIn = false;
            }
            // The busy state is reset before the result checks, so a wrong password leaves OK
            // enabled for another try.
            if (box)
                busyState(false);
            if (!page || !box)
                co_return;
            if (!signedIn) {
                SnackBar::show(box, QStringLiteral("Wrong password"));
                co_return;
            }
            // The check must have signed in to this page's own account, or the deletion would be for another.
            if (uid != page->accountId()) {
                page->msg(QStringLiteral("This password is not for the signed-in account. Nothing was deleted."));
                box->done(0);
                co_return;
            }
            box->done(1);
        }(self, dialog, self->m_email, password, setBusy);
    });
    dialog->open();
    field->setFocus();
    // done(1) from a verified check gives true. Cancel, Escape and a mismatched account all finish
    // with 0 and give false.
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
    co_return result == 1;
}

QCoro::Task<bool> ProfileView::showDeleteAllConfirmDialog()
{
    co_return co_await MessageDialog::confirm(this, QStringLiteral("Final Confirm"),
                                              QStringLiteral("Are you sure you want to permanently delete all data?"),
                                              QStringLiteral("No"), QStringLiteral("Yes, Delete"));
}

// Calls delete_all_account_data for m_accountId with a two-minute timeout. Only a status of
// exactly "ok" counts as success; "OK" does not. The failure text is the answer's message, else
// its status, else the exception's text. For example {"status":"error"} gives "Delete failed:
// error". deleteAllFinished is emitted either way, but only if the page still exists.
QCoro::Task<> ProfileView::deleteAllDataUnderUid()
{
    QPointer<ProfileView> self(this);
    if (m_accountId.isEmpty()) {
        msg(QStringLiteral("UID not found"));
        co_return;
    }
    const QString procedure = QStringLiteral("delete_all_account_data");
    const QJsonObject params { { QStringLiteral("p_uid"), m_accountId } };
    QString failure;
    bool deleted = false;
    try {
        const QJsonObject answer = backend::SupabaseClient::asObject(
            co_await OwnerCall::rpc(m_client, procedure, params, kDeleteAllTimeoutMs));
        deleted = answer.value(QStringLiteral("status")).toString() == QLatin1String("ok");
        if (!deleted) {
            failure = answer.value(QStringLiteral("message")).toString();
            if (failure.isEmpty())
                failure = answer.value(QStringLiteral("status")).toString();
        }
    } catch (...) {
        failure = FailureText::of(std::current_exception());
    }
    if (!self)
        co_return;
    if (deleted) {
        msg(QStringLiteral("All data deleted successfully"));
        emit deleteAllFinished(true);
    } else {
        msg(QStringLiteral("Delete failed: ") + failure);
        emit deleteAllFinished(false);
    }
}
