#include "core/app_hooks.h"

#include "core/log_categories.h"
#include "utils/failure_text.h"

#include <QDebug>

#include <exception>

namespace {

QCoro::Task<> nothing()
{
    co_return;
}

QCoro::Task<> noAccessCheck(QObject*, bool)
{
    co_return;
}

} // namespace

AppHooks::AsyncStep& AppHooks::scannerStart()
{
    static AsyncStep hook = nothing;
    return hook;
}

AppHooks::AsyncStep& AppHooks::scannerStop()
{
    static AsyncStep hook = nothing;
    return hook;
}

AppHooks::AsyncStep& AppHooks::updateCleanup()
{
    static AsyncStep hook = nothing;
    return hook;
}

AppHooks::FrameHook& AppHooks::frameShown()
{
    static FrameHook hook = [](QObject*) {};
    return hook;
}

AppHooks::AccessCheck& AppHooks::accessCheckRestart()
{
    static AccessCheck hook = noAccessCheck;
    return hook;
}

void AppHooks::reset()
{
    accessCheckRestart() = noAccessCheck;
    scannerStart() = nothing;
    scannerStop() = nothing;
    updateCleanup() = nothing;
    frameShown() = [](QObject*) {};
}

QCoro::Task<> AppHooks::startScannerBridge()
{
    std::exception_ptr failure;
    try {
        co_await scannerStart()();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(lcScanner).noquote() << QStringLiteral("Scanner Server AUTO START ERROR: ")
                + FailureText::of(failure, QStringLiteral("unknown error"));
    else
        qCDebug(lcScanner).noquote() << "Corvanta Scanner Server AUTO STARTED";
}

QCoro::Task<> AppHooks::stopScannerBridge()
{
    std::exception_ptr failure;
    try {
        co_await scannerStop()();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(lcScanner).noquote() << QStringLiteral("Scanner Server AUTO STOP ERROR: ")
                + FailureText::of(failure, QStringLiteral("unknown error"));
    else
        qCDebug(lcScanner).noquote() << "Corvanta Scanner Server AUTO STOPPED";
}
