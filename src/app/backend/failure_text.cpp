/*
 * Turns a caught failure into text. The exception_ptr overload rethrows to recover the type and
 * hands standard exceptions to the other overload. That overload prefers a BackendError's or
 * MessageError's own QString over what().
 */
#include "backend/failure_text.h"

#include "backend/supabase_client.h"
#include "core/message_error.h"

QString FailureText::of(std::exception_ptr error, const QString& unknown)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return of(e);
    } catch (...) {
        // Anything not derived from std::exception, such as a thrown int, yields the caller's
        // `unknown`.
        return unknown;
    }
}

QString FailureText::of(const std::exception& error)
{
    if (const auto* b = dynamic_cast<const backend::BackendError*>(&error))
        return b->message();
    if (const auto* m = dynamic_cast<const MessageError*>(&error))
        return m->message();
    return QString::fromUtf8(error.what());
}

QString FailureText::shown(std::exception_ptr error)
{
    return withoutExceptionPrefix(of(error));
}

QString FailureText::withoutExceptionPrefix(QString text)
{
    const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
    // 11 is the length of "Exception: ". Only the first occurrence is cut, wherever it stands:
    // "Exception: Timeout" becomes "Timeout".
    if (at >= 0)
        text.remove(at, 11);
    return text;
}
