/*
 * Holds the role lists and form checks as plain functions with no backend access. The two role
 * lists are built once as function-local statics. allowedRoles picks one for the edit form, and
 * filterRoles narrows that choice by typed text. The remaining helpers turn form input or user
 * rows into the messages and table cells shown.
 */
#include "services/staff_rules.h"

const QStringList& StaffRules::allRoles()
{
    // Built on first use from staffRoles, so the two lists cannot disagree: "owner" followed by
    // the 14 staff roles, 15 in all.
    static const QStringList roles = [] {
        QStringList all { QStringLiteral("owner") };
        all << staffRoles();
        return all;
    }();
    return roles;
}

const QStringList& StaffRules::staffRoles()
{
    static const QStringList roles { "manager",  "admin",      "pharmacist",   "doctor",     "salesman",
                                     "cashier",  "accountant", "storekeeper",  "employee",   "staff",
                                     "operator", "supervisor", "receptionist", "deliveryman" };
    return roles;
}

QStringList StaffRules::allowedRoles(bool editingOwner, bool accountHasOwner)
{
    // Editing the owner allows only "owner", whatever accountHasOwner says.
    if (editingOwner)
        return { QStringLiteral("owner") };
    // For example, an account that already has an owner is offered only the staff roles, so a
    // second owner cannot be picked.
    return accountHasOwner ? staffRoles() : allRoles();
}

QStringList StaffRules::filterRoles(const QStringList& allowed, const QString& typed)
{
    const QString wanted = typed.trimmed().toLower();
    if (wanted.isEmpty())
        return allowed;
    QStringList out;
    for (const QString& role : allowed) {
        // A substring match, not a prefix match: typing "man" keeps manager, salesman and
        // deliveryman.
        if (role.toLower().contains(wanted))
            out << role;
    }
    return out;
}

QString StaffRules::editError(const QString& userName, const QString& role, const QStringList& allowed)
{
    const QString name = userName.trimmed();
    const QString chosen = role.trimmed();
    // The checks run in order and the first failure is the message. Lengths count the UTF-16 code
    // units of the trimmed name, so names of 3 to 40 pass.
    if (name.isEmpty())
        return QStringLiteral("Enter username.");
    if (name.size() < 3)
        return QStringLiteral("Minimum 3 characters.");
    if (name.size() > 40)
        return QStringLiteral("Maximum 40 characters.");
    if (chosen.isEmpty())
        return QStringLiteral("Select a role.");
    // An exact, case-sensitive match against the list; for example, "Manager" is refused even
    // though filterRoles would show manager for it.
    if (!allowed.contains(chosen))
        return QStringLiteral("Please select a role from the list.");
    return {};
}

QString StaffRules::newAccountError(const QString& accountName, const QString& businessCategory, const QString& email,
                                    const QString& password)
{
    if (accountName.trimmed().isEmpty())
        return QStringLiteral("Enter account name.");
    if (businessCategory.trimmed().isEmpty())
        return QStringLiteral("Enter business category.");
    if (email.trimmed().isEmpty())
        return QStringLiteral("Enter email.");
    // Only the trimmed password's length is checked; for example, "  abcde " trims to 5 characters
    // and is refused.
    const QString pass = password.trimmed();
    if (pass.isEmpty())
        return QStringLiteral("Enter password.");
    if (pass.size() < 6)
        return QStringLiteral("Password must be at least 6 characters.");
    return {};
}

QString StaffRules::roleText(const QJsonObject& user)
{
    const QString role = user.value(QStringLiteral("role")).toString();
    return role.isEmpty() ? QStringLiteral("No Role") : role;
}

QString StaffRules::statusText(const QJsonObject& user)
{
    const QJsonValue active = user.value(QStringLiteral("active"));
    // Only the JSON boolean true reads "Active"; a string "true" or the number 1 reads "Inactive".
    return active.isBool() && active.toBool() ? QStringLiteral("Active") : QStringLiteral("Inactive");
}

QString StaffRules::deviceText(const QJsonObject& user)
{
    const QString name = user.value(QStringLiteral("name")).toString().toLower();
    // The suffix of the lowercased name decides; for example, "desk_PC" reads "PC".
    if (name.endsWith(QLatin1String("_pc")))
        return QStringLiteral("PC");
    if (name.endsWith(QLatin1String("_mobile")))
        return QStringLiteral("Mobile");
    return QStringLiteral("-");
}

bool StaffRules::isActiveOwner(const QJsonObject& row)
{
    const QJsonValue active = row.value(QStringLiteral("active"));
    // Unlike roleText, the role is trimmed and lowercased here, so " Owner " counts.
    return row.value(QStringLiteral("role")).toString().trimmed().toLower() == QLatin1String("owner") && active.isBool()
        && active.toBool();
}
