#pragma once

#include "local_backend/caller.h"
#include "local_backend/table_schema.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace localbackend {

/// Holds a client's direct writes to the columns and values its table allows (`ClientWrites`), before the
/// store applies its row rights. A refusal is the database's own: 42501, 401 without a user, 403 with one,
/// and nothing is written. The server's own writes pass untouched.
class ClientWriteRules
{
public:
    /// New rows; `merge` for an upsert whose existing rows take the given values (the conflict target's
    /// columns only match them, so they need no right to change).
    static void checkInsert(const TableDecl& table, const QList<QJsonObject>& rows, const Caller& caller, bool merge,
                            const QStringList& conflictTarget);
    static void checkUpdate(const TableDecl& table, const QJsonObject& values, const Caller& caller);
    static void checkDelete(const TableDecl& table, const Caller& caller);
};

} // namespace localbackend
