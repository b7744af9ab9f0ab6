/*
 * Wraps the bridge's start and stop so that startup and close can await them without handling
 * errors. Each catches any exception from the awaited call and keeps it as an exception_ptr. After
 * the try block it writes either a failure line, worded by FailureText, or a success line to the
 * scanner log category.
 */
#include "services/scanner_bridge.h"

#include "backend/failure_text.h"
#include "core/log_categories.h"

#include <QDebug>

#include <exception>

QCoro::Task<> ScannerBridge::startLogged(ScannerBridge* bridge)
{
    std::exception_ptr failure;
    try {
        // With no bridge nothing is awaited, and the success line is still written.
        if (bridge)
            co_await bridge->start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(lcScanner).noquote() << QStringLiteral("Scanner Server AUTO START ERROR: ")
                + FailureText::of(failure, QStringLiteral("unknown error"));
    else
        qCDebug(lcScanner).noquote() << "Corvanta Scanner Server AUTO STARTED";
}

QCoro::Task<> ScannerBridge::stopLogged(ScannerBridge* bridge)
{
    std::exception_ptr failure;
    try {
        if (bridge)
            co_await bridge->stop();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        qCDebug(lcScanner).noquote() << QStringLiteral("Scanner Server AUTO STOP ERROR: ")
                + FailureText::of(failure, QStringLiteral("unknown error"));
    else
        qCDebug(lcScanner).noquote() << "Corvanta Scanner Server AUTO STOPPED";
}
