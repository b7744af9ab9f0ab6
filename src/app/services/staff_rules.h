#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

/// The rules user management applies before it asks the backend: roles, the user-name and role checks of
/// "Edit User", the field checks of "Add Account", and how a user row reads in the users table.
class CORVANTA_CORE_EXPORT StaffRules
{
public:
    /// "owner", then the 14 staff roles, in the order they are offered.
    static const QStringList& allRoles();
    /// The 14 staff roles.
    static const QStringList& staffRoles();

    /// Editing the owner: only "owner"; otherwise the staff roles, with "owner" first while the account has none.
    static QStringList allowedRoles(bool editingOwner, bool accountHasOwner);
    /// The allowed roles that contain the typed text (trimmed, without letter case); all of them for no text.
    static QStringList filterRoles(const QStringList& allowed, const QString& typed);

    /// The message that refuses an edit, or an empty text when the user name (trimmed) and the role pass.
    static QString editError(const QString& userName, const QString& role, const QStringList& allowed);
    /// The message that refuses a new account, or an empty text; each value is trimmed first.
    static QString newAccountError(const QString& accountName, const QString& businessCategory, const QString& email,
                                   const QString& password);

    /// Users table cells of a user row.
    static QString roleText(const QJsonObject& user);
    static QString statusText(const QJsonObject& user);
    static QString deviceText(const QJsonObject& user);

    /// A staff-user row whose role (trimmed, in lower case) is "owner" and whose `active` is the boolean true.
    static bool isActiveOwner(const QJsonObject& row);
};
