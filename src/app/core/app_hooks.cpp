/*
 * Holds three replaceable async hooks as function-local statics, each starting as a coroutine that
 * finishes at once. startScannerBridge and stopScannerBridge run the current start or stop hook
 * and log the result instead of letting an exception escape.
 */
#include "core/app_hooks.h"

#include <QDebug>

#include <exception>

namespace {

QCoro::Task<> nothing()
{
    co_return;
}

// Returns the message of a std::exception, or fixed text for any other thrown type.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

AppHooks::AsyncStep& AppHooks::scannerStart()
{
    // Created on first use; assigning through the returned reference replaces the hook for every
    // later caller.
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

void AppHooks::reset()
{
    scannerStart() = nothing;
    scannerStop() = nothing;
    updateCleanup() = nothing;
}

QCoro::Task<> AppHooks::startScannerBridge()
{
    std::exception_ptr failure;
    // An exception of any type from the hook is captured here and logged below rather than
    // rethrown.
    try {
        co_await scannerStart()();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qDebug().noquote() << QStringLiteral("Scanner Server AUTO START ERROR: ") + errorText(failure);
    else
        qDebug().noquote() << "Corvanta Scanner Server AUTO STARTED";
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
        qDebug().noquote() << QStringLiteral("Scanner Server AUTO STOP ERROR: ") + errorText(failure);
    else
        qDebug().noquote() << "Corvanta Scanner Server AUTO STOPPED";
}
