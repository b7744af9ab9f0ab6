#pragma once

#include <QString>

namespace localbackend {

/// Who asks: the server itself (handlers, in-process seeding), the anonymous key, or a signed-in account.
struct Caller
{
    enum class Kind { Service, Anonymous, User };
    Kind kind = Kind::Anonymous;
    QString uid;
    QString email;
    QString sessionId;

    static Caller service() { return Caller { Kind::Service, {}, {}, {} }; }
    static Caller anonymous() { return Caller { Kind::Anonymous, {}, {}, {} }; }
    static Caller user(const QString& uid, const QString& email = {}, const QString& sessionId = {})
    {
        return Caller { Kind::User, uid, email, sessionId };
    }
    bool isService() const { return kind == Kind::Service; }
    bool isUser() const { return kind == Kind::User; }
};

} // namespace localbackend
