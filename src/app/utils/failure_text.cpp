/*
 * Turns a stored exception into its message by rethrowing it and catching the most specific known
 * kind first.
 */
#include "utils/failure_text.h"

#include "backend/supabase_client.h"

QString FailureText::of(std::exception_ptr error, const QString& unknown)
{
    try {
        std::rethrow_exception(error);
    } catch (const backend::BackendError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return unknown;
    }
}
