#include "views/profile_view.h"

#include "backend/supabase_client.h"
#include "core/route_navigator.h"
#include "utils/local_session.h"
#include "utils/session_guard.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ProfileView::ProfileView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileView"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Profile"), this);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    layout->addWidget(title);
    const auto record = LocalSession::loadNow();
    m_user = new QLabel(record ? record->value(LocalSession::kUsername) : QString(), this);
    m_user->setObjectName(QStringLiteral("profileUserName"));
    m_mail = new QLabel(record ? record->value(LocalSession::kUsermail) : QString(), this);
    m_mail->setObjectName(QStringLiteral("profileMail"));
    layout->addWidget(m_user);
    layout->addWidget(m_mail);
    auto* logout = new QPushButton(QStringLiteral("Log Out"), this);
    logout->setObjectName(QStringLiteral("logoutButton"));
    layout->addWidget(logout, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(logout, &QPushButton::clicked, this, [this] { handleLogout(); });
}

QCoro::Task<> ProfileView::handleLogout()
{
    // Supervision ends with the log-out: left running, its timers would go on checking a session
    // that no longer exists.
    SessionGuard::stop();
    co_await LocalSession::clear();
    if (backend::hasSupabase()) {
        try {
            co_await supabase().auth().signOut();
        } catch (...) {
            // The local record is gone and the auth session is dropped locally in any case.
        }
    }
    if (RouteNavigator* navigator = RouteNavigator::instance())
        navigator->removeAllAndPush(QStringLiteral("/signup"));
}
