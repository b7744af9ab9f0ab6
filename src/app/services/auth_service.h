#pragma once

#include "core_export.h"

#include <QString>

#include <qcorotask.h>

namespace backend {
class SupabaseClient;
}

/// Account creation on the backend's auth service.
class CORVANTA_CORE_EXPORT AuthService
{
public:
    explicit AuthService(backend::SupabaseClient& client);

    /// The id of the new auth user; throws std::runtime_error("Signup failed") when the answer
    /// carries no user, and BackendError when the service refuses.
    QCoro::Task<QString> signUp(const QString& email, const QString& password);

private:
    backend::SupabaseClient* m_client;
};
