#pragma once

#include "printing/print_error.h"

#include <QString>

#include <qcorotask.h>

#include <exception>

// QCoro::waitFor drops an exception thrown by the task and then waits forever; tests wait through
// these helpers, which turn the exception into its message.
template <typename T> QCoro::Task<QString> errorOfTask(QCoro::Task<T> task)
{
    try {
        co_await task;
    } catch (const PrintError& e) {
        co_return e.message();
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

/// Runs the task to its end; the error's message, or an empty text when it succeeded.
template <typename T> QString taskError(QCoro::Task<T> task)
{
    return QCoro::waitFor(errorOfTask(std::move(task)));
}
