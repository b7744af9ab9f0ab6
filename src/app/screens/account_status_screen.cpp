/*
 * Builds a centred card that tells a restricted user why access is blocked and offers a way out,
 * with texts and buttons chosen from the status word. The constructor and setStatus both go
 * through refreshTexts, so the title, the message and which of Assign Owner or Refresh is shown
 * always follow m_status. Assign Owner asks for the password before asking the frame for user
 * management. Log Out signs out of the backend, clears the local session record and routes to the
 * login page.
 */
#include "screens/account_status_screen.h"

#include "backend/supabase_client.h"
#include "core/route_navigator.h"
#include "ui/app_theme.h"
#include "ui/nav_icons.h"
#include "utils/local_session.h"
#include "views/widgets/password_verify_dialog.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 500;

} // namespace

// Any unknown status word, including an empty one, falls through to the generic title, as
// messageFor falls through to the generic message.
QString AccountStatusScreen::titleFor(const QString& status)
{
    if (status == QLatin1String("no_owner"))
        return QStringLiteral("No Owner Found");
    if (status == QLatin1String("no_role"))
        return QStringLiteral("Role Required");
    if (status == QLatin1String("inactive"))
        return QStringLiteral("Account Inactive");
    return QStringLiteral("Access Restricted");
}

QString AccountStatusScreen::messageFor(const QString& status)
{
    if (status == QLatin1String("no_owner"))
        return QStringLiteral("No owner has been assigned to this account yet.\n\n"
                              "Before using this account, please assign an Owner.\n\n"
                              "Click \"Assign Owner\" to continue.");
    if (status == QLatin1String("no_role"))
        return QStringLiteral("Your account has not been assigned a role yet.\n\n"
                              "Please contact the account owner or administrator to assign your role.\n\n"
                              "You will be able to use this account after your role has been assigned.");
    if (status == QLatin1String("inactive"))
        return QStringLiteral("This user account has been deactivated by the account owner.\n\n"
                              "Please contact the account owner or administrator to reactivate your account.");
    return QStringLiteral("Unable to access this account.");
}

AccountStatusScreen::AccountStatusScreen(backend::SupabaseClient* client, Preferences* prefs, const QString& status,
                                         QWidget* parent)
    : QWidget(parent)
    , m_client(client)
    , m_prefs(prefs)
    , m_status(status)
{
    setObjectName(QStringLiteral("accountStatusScreen"));
    // Without auto-fill the palette's Window colour would not be painted behind the card.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Stretches above and below, and on both sides within the row, keep the card centred both
    // ways.
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("accountStatusCard"));
    // 500 wide, or the window's width less a margin when the window is narrower (the minimum is 420).
    card->setMaximumWidth(kCardWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    AppTheme::setRole(card, AppTheme::Role::raisedCard);
    // The effect is parented to the card and draws the shadow around it.
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    card->setGraphicsEffect(shadow);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(14);
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("accountStatusIcon"));
    icon->setPixmap(NavIcons::icon(QStringLiteral("alert"), QColor(0xff, 0xa0, 0x00)).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    m_title = new QLabel(card);
    m_title->setObjectName(QStringLiteral("accountStatusTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    AppTheme::setRole(m_title, AppTheme::Role::heroTitle);
    layout->addWidget(m_title);

    m_message = new QLabel(card);
    m_message->setObjectName(QStringLiteral("accountStatusMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    // Both buttons are created, but refreshTexts shows exactly one of them, because showRefresh is
    // the negation of showAssignOwner.
    m_assignOwner = new QPushButton(QStringLiteral("Assign Owner"), card);
    m_assignOwner->setObjectName(QStringLiteral("assignOwnerButton"));
    m_assignOwner->setProperty("primary", true);
    layout->addWidget(m_assignOwner);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), card);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setProperty("primary", true);
    layout->addWidget(m_refresh);
    m_logOut = new QPushButton(QStringLiteral("Log Out"), card);
    m_logOut->setObjectName(QStringLiteral("logOutButton"));
    AppTheme::setRole(m_logOut, AppTheme::Role::redOutlineButton);
    layout->addWidget(m_logOut);

    // The returned task is not awaited. The click starts the coroutine, which finishes on its own
    // and checks its QPointer after each await.
    connect(m_assignOwner, &QPushButton::clicked, this, [this] { assignOwner(); });
    // The sales page comes back and starts the session guard, whose start checks access afresh.
    connect(m_refresh, &QPushButton::clicked, this, &AccountStatusScreen::homeRequested);
    connect(m_logOut, &QPushButton::clicked, this, [this] { logOut(); });

    // A stretch factor of 100 against 1 on each side gives the card nearly all the spare width, up
    // to its maximum.
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // Filled here once so that the first paint already shows the status passed to the constructor.
    refreshTexts();
}

void AccountStatusScreen::setStatus(const QString& status)
{
    m_status = status;
    refreshTexts();
}

void AccountStatusScreen::refreshTexts()
{
    m_title->setText(titleFor(m_status));
    m_message->setText(messageFor(m_status));
    m_assignOwner->setVisible(showAssignOwner());
    m_refresh->setVisible(showRefresh());
}

QCoro::Task<> AccountStatusScreen::assignOwner()
{
    // The guard is checked after the dialog, because the screen may be deleted while the dialog is
    // open.
    QPointer<AccountStatusScreen> self(this);
    // Without a store there is no signed-in user whose password could be checked.
    if (!m_prefs)
        co_return;
    const bool verified = co_await PasswordVerifyDialog::show(m_client, *m_prefs, this);
    // The signal is emitted only when the password was confirmed and the screen still exists. A
    // cancelled or failed check does nothing.
    if (verified && self)
        emit userManageRequested();
}

QCoro::Task<> AccountStatusScreen::logOut()
{
    QPointer<AccountStatusScreen> self(this);
    Preferences* prefs = m_prefs; // the screen may be gone once the sign-out is answered
    bool signedOut = true;
    try {
        // A missing client is handled by the same catch as a failed request, so nothing is cleared
        // and the page stays.
        if (!m_client)
            throw std::runtime_error("no backend client");
        co_await m_client->auth().signOut();
    } catch (...) {
        signedOut = false;
    }
    // A failed sign-out leaves the record and the page as they were.
    if (!signedOut)
        co_return;
    // The session record is cleared through the copied pointer even when the screen is gone.
    // Navigation happens only while the screen still exists.
    if (prefs)
        LocalSession::clearNow(*prefs);
    if (!self)
        co_return;
    // With no navigator instance, the page is left as it is after the session is cleared.
    if (RouteNavigator* navigator = RouteNavigator::instance())
        navigator->removeAllAndPush(QStringLiteral("/login"));
}
