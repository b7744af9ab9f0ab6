/*
 * what() receives the message's UTF-8 form; the QString, status, code, details and hint are kept
 * alongside it.
 */
#include "backend/supabase_client.h"

namespace backend {

BackendError::BackendError(const QString& message, int httpStatus, const QString& code, const QString& details,
                           const QString& hint)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_status(httpStatus)
    , m_code(code)
    , m_details(details)
    , m_hint(hint)
{
}

} // namespace backend
