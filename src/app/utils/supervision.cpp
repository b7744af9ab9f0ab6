#include "utils/supervision.h"

#include "utils/access_guard.h"
#include "utils/session_guard.h"

Supervision::Supervision(Frame frame, QObject* parent)
    : QObject(parent)
{
    AccessGuard& access = AccessGuard::instance();
    access.setActions({ std::move(frame.gotoHome), std::move(frame.gotoAccountStatus),
                        [](QObject* screen) { return SessionGuard::forceLogout(screen); } });
    SessionGuard::setAccessCheck(&access);
}

Supervision::~Supervision()
{
    SessionGuard::setAccessCheck(nullptr);
    AccessGuard::instance().resetActions();
}

QCoro::Task<> Supervision::start(QObject* frame)
{
    return SessionGuard::start(frame);
}
