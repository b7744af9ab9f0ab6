/*
 * Implements the account procedures that LocalBackend dispatches: listing the accounts of a group
 * linked through created_by, listing and editing staff users in control_logusers, creating a
 * further account, adding payment methods and wiping an account's business records. Each handler
 * first passes the account uid from its arguments to StaffSession::requireOwnAccount. Owner-only
 * handlers then test callerIsActiveOwner and answer with status owner_blocked rather than
 * throwing. Every answer has the {status, message} shape built by answer. User and method names
 * are compared after normalisedName collapses their blanks, and uniqueness checks ignore letter
 * case.
 */
#include "local_backend/account_procedures.h"

#include "local_backend/local_backend.h"
#include "local_backend/local_store.h"
#include "local_backend/staff_session.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace localbackend {

namespace {

// Table and column names used by several handlers. The created_by column links an account row to
// the account that made it, and both groupRoot and getClientAccounts walk that link.
const QString kClient = QStringLiteral("control_client");
const QString kLogUsers = QStringLiteral("control_logusers");
const QString kMethods = QStringLiteral("client_payment_method");
const QString kCreatedBy = QStringLiteral("created_by");

// Accounts made by add_client_account nest at most this deep below their group's first account.
constexpr int kMaxGroupDepth = 32;

// The roles editUser accepts. new_role is lower-cased before the lookup, so "Manager" matches
// "manager".
const QStringList& roles()
{
    static const QStringList all { "owner",    "manager",  "admin",      "pharmacist",   "doctor",
                                   "salesman", "cashier",  "accountant", "storekeeper",  "employee",
                                   "staff",    "operator", "supervisor", "receptionist", "deliveryman" };
    return all;
}

// A missing key or a non-text value reads as empty text, which the handlers' emptiness and length
// checks then refuse.
QString accountText(const QJsonObject& args, const char* key)
{
    return args.value(QLatin1String(key)).toString().trimmed();
}

// The message key is left out when the message is empty, so answer("ok") gives {"status":"ok"}
// alone.
QJsonObject answer(const QString& status, const QString& message = {})
{
    QJsonObject out { { QStringLiteral("status"), status } };
    if (!message.isEmpty())
        out.insert(QStringLiteral("message"), message);
    return out;
}

// Trims the name and turns every run of whitespace into one space, keeping letter case: "  Ann \t
// Lee " becomes "Ann Lee".
QString normalisedName(const QString& name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name.trimmed().replace(blanks, QStringLiteral(" "));
}

// Only the first row is used when several rows share the uid; no row gives nullopt.
std::optional<QJsonObject> accountRow(const CallContext& ctx, const QString& uid)
{
    const QJsonArray rows = ctx.store->select(kClient, { { QStringLiteral("uid"), uid } });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().toObject();
}

// The first account of the caller's group: follow the creating accounts upwards.
QString groupRoot(const CallContext& ctx, const QString& uid)
{
    QString current = uid;
    // The seen set stops cycles. If A was created by B and B by A, starting from A the walk moves
    // to B, finds A already seen, and returns B.
    QSet<QString> seen { current };
    // The walk takes at most kMaxGroupDepth steps, so a longer chain returns the account 32 levels
    // up instead of its top.
    for (int depth = 0; depth < kMaxGroupDepth; ++depth) {
        const auto row = accountRow(ctx, current);
        // A missing row or an empty created_by ends the walk at the current account.
        const QString parent = row ? row->value(kCreatedBy).toString() : QString();
        if (parent.isEmpty() || seen.contains(parent))
            break;
        seen.insert(parent);
        current = parent;
    }
    return current;
}

QJsonValue getClientAccounts(CallContext& ctx, const QJsonObject& args)
{
    // The p_uid argument is only checked here. The group itself is found from ctx.uid.
    StaffSession::requireOwnAccount(ctx, args.value(QStringLiteral("p_uid")).toString());
    const QString root = groupRoot(ctx, ctx.uid);
    // The group: the first account and, level by level, the accounts each of them created.
    QStringList group { root };
    QSet<QString> inGroup { root };
    // Breadth-first walk: group grows while it is being walked, and level visits each member once.
    // inGroup keeps an account from being added twice, and at most 1000 members are expanded.
    for (int level = 0; level < group.size() && level < 1000; ++level) {
        for (const QJsonValue& v : ctx.store->select(kClient, { { kCreatedBy, group[level] } })) {
            const QString id = v.toObject().value(QStringLiteral("uid")).toString();
            if (!inGroup.contains(id)) {
                inGroup.insert(id);
                group << id;
            }
        }
    }
    QJsonArray accounts;
    for (const QString& id : group) {
        // A member without a client row still appears, with an empty name and an empty email.
        const QJsonObject row = accountRow(ctx, id).value_or(QJsonObject());
        QString mail = row.value(QStringLiteral("email")).toString();
        // The caller's own email falls back to ctx.email when its row stores none.
        if (mail.isEmpty() && id == ctx.uid)
            mail = ctx.email;
        // The name is read from pplan.extra4, where addClientAccount stores the account name.
        accounts.append(
            QJsonObject { { QStringLiteral("account_uid"), id },
                          { QStringLiteral("name"),
                            row.value(QStringLiteral("pplan")).toObject().value(QStringLiteral("extra4")).toString() },
                          { QStringLiteral("gmail"), mail } });
    }
    QJsonObject out = answer(QStringLiteral("ok"));
    out.insert(QStringLiteral("accounts"), accounts);
    return out;
}

// The role is trimmed and lower-cased first, so " Owner " counts as owner.
bool isOwnerRow(const QJsonObject& row)
{
    return row.value(QStringLiteral("role")).toString().trimmed().toLower() == QLatin1String("owner");
}

// Makes a user of an account without owner its owner, under the same or a new name. Only a staff user of
// the account with a live session may do it, and only while no owner exists: once there is one, the owner's
// own procedures change users.
QJsonObject assignFirstOwner(CallContext& ctx, const QString& uid, const QJsonObject& args)
{
    // active must be exactly JSON true. A missing value or the text "true" refuses the call.
    const auto caller = StaffSession::callerRow(ctx);
    if (!caller || caller->value(QStringLiteral("active")) != QJsonValue(true))
        return answer(QStringLiteral("owner_blocked"),
                      QStringLiteral("Only a signed-in user of this account can assign the owner."));
    const QJsonArray staff = ctx.store->select(kLogUsers, { { QStringLiteral("uid"), uid } });
    for (const QJsonValue& v : staff) {
        if (isOwnerRow(v.toObject()))
            return answer(QStringLiteral("owner_exists"), QStringLiteral("This account already has an owner."));
    }
    // Both names are normalised, so the old name matches however its blanks were typed.
    const QString oldName = normalisedName(accountText(args, "old_username"));
    const QString newName = normalisedName(accountText(args, "new_username"));
    // Length is counted after normalisation: "  ab  " is 2 characters and is refused.
    if (newName.size() < 3 || newName.size() > 40)
        return answer(QStringLiteral("error"), QStringLiteral("Username must be 3 to 40 characters."));
    std::optional<QJsonObject> user;
    // The loop does not stop at a match, so when several stored names normalise alike the last one
    // is chosen.
    for (const QJsonValue& v : staff) {
        if (normalisedName(v.toObject().value(QStringLiteral("username")).toString()) == oldName)
            user = v.toObject();
    }
    if (!user)
        return answer(QStringLiteral("error"), QStringLiteral("User not found."));
    const QString storedName = user->value(QStringLiteral("username")).toString();
    // The chosen user's own row is skipped, so a rename that changes only letter case is allowed.
    for (const QJsonValue& v : staff) {
        const QString other = v.toObject().value(QStringLiteral("username")).toString();
        if (other != storedName && normalisedName(other).compare(newName, Qt::CaseInsensitive) == 0)
            return answer(QStringLiteral("error"), QStringLiteral("This username already exists."));
    }
    // The row is matched by uid and its exact stored name. It gets the new name, role owner and
    // active true in one update.
    ctx.store->updateRows(kLogUsers, { { QStringLiteral("uid"), uid }, { QStringLiteral("username"), storedName } },
                          { { QStringLiteral("username"), newName },
                            { QStringLiteral("role"), QStringLiteral("owner") },
                            { QStringLiteral("active"), true } });
    return answer(QStringLiteral("ok"), QStringLiteral("Owner assigned successfully."));
}

// The account's business records, each table with its owner column, in the order they are deleted.
const QList<QPair<QString, QString>>& businessTables()
{
    // Each table names its own owner column, and tables are cleared in this order.
    // total_other_record is handled row by row in deleteAllAccountData.
    static const QList<QPair<QString, QString>> all { { "all_client_data", "owner_uid" },
                                                      { "cash_outin", "uid" },
                                                      { "cash_outin_history", "uid" },
                                                      { "cli_company", "won_uid" },
                                                      { "cli_invoice", "won_uid" },
                                                      { "customer_due", "uid" },
                                                      { "daily_other_record", "owner_uid" },
                                                      { "day_item_sell", "owner_uid" },
                                                      { "employee", "uid" },
                                                      { "employee_history", "uid" },
                                                      { "item_amount_history", "won_uid" },
                                                      { "lfst_item_sell", "owner_uid" },
                                                      { "month_item_sell", "owner_uid" },
                                                      { "month_other_record", "owner_uid" },
                                                      { "other_cost", "uid" },
                                                      { "sell_history", "woner_uid" },
                                                      { "total_other_record", "owner_uid" },
                                                      { "year_other_record", "owner_uid" } };
    return all;
}

// Deletes the account's business records for its active owner, all or nothing (the call is one
// transaction). The memo counter row stays with its number, so memo numbers go on rising and never meet
// the numbers of memos already saved on the shop's computers; its other figures start again at 0.
QJsonValue deleteAllAccountData(CallContext& ctx, const QJsonObject& args)
{
    const QString uid = args.value(QStringLiteral("p_uid")).toString();
    StaffSession::requireOwnAccount(ctx, uid);
    // Ownership is checked after requireOwnAccount. A non-owner gets an owner_blocked answer and
    // nothing is deleted.
    if (!StaffSession::callerIsActiveOwner(ctx))
        return answer(QStringLiteral("owner_blocked"), QStringLiteral("Only the account owner can delete all data."));
    const QString totals = QStringLiteral("total_other_record");
    const QString counterChart = QStringLiteral("memo_count");
    QJsonObject deleted;
    for (const auto& [table, ownerColumn] : businessTables()) {
        int count = 0;
        if (table == totals) {
            // Total rows are handled one at a time, each keyed by owner, chart and record_date, so
            // memo_count rows can be kept while the others go.
            for (const QJsonValue& v : ctx.store->select(totals, { { ownerColumn, uid } })) {
                const QJsonObject row = v.toObject();
                const QJsonObject key { { ownerColumn, uid },
                                        { QStringLiteral("chart"), row.value(QStringLiteral("chart")) },
                                        { QStringLiteral("record_date"), row.value(QStringLiteral("record_date")) } };
                if (row.value(QStringLiteral("chart")).toString() == counterChart) {
                    QJsonObject zero;
                    // Only these seven figures are set to 0. Every other column of the memo_count
                    // row keeps its value.
                    for (const char* figure : { "cntb", "cntc", "cntd", "cnte", "cntf", "cntg", "cnth" })
                        zero.insert(QLatin1String(figure), 0);
                    ctx.store->updateRows(totals, key, zero);
                } else {
                    // Zeroed memo_count rows are not counted; only deleted rows add to this
                    // table's count.
                    count += int(ctx.store->deleteRows(totals, key).size());
                }
            }
        } else {
            // deleteRows returns the removed rows, and their number is reported per table.
            count = int(ctx.store->deleteRows(table, { { ownerColumn, uid } }).size());
        }
        // Every listed table appears in the deleted map, with 0 when it had no rows.
        deleted.insert(table, count);
    }
    // The units open memos took went with the items: nothing is left to give back.
    ctx.store->deleteRows(QStringLiteral("open_sale_qty"), { { QStringLiteral("owner_uid"), uid } });
    // These tables are cleared as well but are not reported in the deleted map.
    ctx.store->deleteRows(QStringLiteral("uncounted_sale"), { { QStringLiteral("owner_uid"), uid } });
    ctx.store->deleteRows(QStringLiteral("uncounted_memo"), { { QStringLiteral("owner_uid"), uid } });
    ctx.store->deleteRows(QStringLiteral("sales_return_due"), { { QStringLiteral("owner_uid"), uid } });
    // What the account's keyed steps changed went with the rows: a revert of one of them now would take its
    // figures off the emptied books (counters below 0). Marked taken back, the keys stay, so a late copy of a
    // step is still answered as done and books nothing.
    ctx.store->updateRows(
        QStringLiteral("applied_step_key"),
        { { QStringLiteral("owner_uid"), uid }, { QStringLiteral("state"), QStringLiteral("applied") } },
        { { QStringLiteral("state"), QStringLiteral("reverted") } });
    QJsonObject out = answer(QStringLiteral("ok"), QStringLiteral("All data deleted successfully"));
    out.insert(QStringLiteral("deleted"), deleted);
    return out;
}

// Dispatches on the action argument. Listing users needs no owner check; assign_first_owner
// applies its own rules.
QJsonValue manageUsers(CallContext& ctx, const QJsonObject& args)
{
    const QString uid = accountText(args, "uid");
    StaffSession::requireOwnAccount(ctx, uid);
    const QString action = accountText(args, "action");
    if (action == QLatin1String("assign_first_owner"))
        return assignFirstOwner(ctx, uid, args);
    // Any action other than the two known ones gets an error answer.
    if (action != QLatin1String("load_users"))
        return answer(QStringLiteral("error"), QStringLiteral("Unknown action."));
    bool hasOwner = false;
    QJsonArray users;
    for (const QJsonValue& v : ctx.store->select(kLogUsers, { { QStringLiteral("uid"), uid } })) {
        const QJsonObject row = v.toObject();
        // Uses the same trimmed, lower-cased test as isOwnerRow.
        if (row.value(QStringLiteral("role")).toString().trimmed().toLower() == QLatin1String("owner"))
            hasOwner = true;
        // Only what the list shows: never the session digest, the device or the sign-in time.
        users.append(QJsonObject { { QStringLiteral("username"), row.value(QStringLiteral("username")) },
                                   { QStringLiteral("role"), row.value(QStringLiteral("role")) },
                                   { QStringLiteral("active"), row.value(QStringLiteral("active")) },
                                   { QStringLiteral("name"), row.value(QStringLiteral("name")) },
                                   { QStringLiteral("user_key"), row.value(QStringLiteral("user_key")) } });
    }
    QJsonObject out = answer(QStringLiteral("ok"));
    out.insert(QStringLiteral("has_owner"), hasOwner);
    out.insert(QStringLiteral("users"), users);
    return out;
}

QJsonValue editUser(CallContext& ctx, const QJsonObject& args)
{
    const QString uid = accountText(args, "uid");
    StaffSession::requireOwnAccount(ctx, uid);
    if (!StaffSession::callerIsActiveOwner(ctx))
        return answer(QStringLiteral("owner_blocked"), QStringLiteral("Only the account owner can edit users."));

    const QString target = normalisedName(accountText(args, "target_username"));
    const QString newName = normalisedName(accountText(args, "new_username"));
    // The role is lower-cased here, while both names are normalised but keep their case.
    const QString newRole = accountText(args, "new_role").toLower();
    // The length check comes before the lookup, so a bad new name is refused even when the target
    // user does not exist.
    if (newName.size() < 3 || newName.size() > 40)
        return answer(QStringLiteral("error"), QStringLiteral("Username must be 3 to 40 characters."));
    if (!roles().contains(newRole))
        return answer(QStringLiteral("error"), QStringLiteral("Please select a role from the list."));

    const QJsonArray staff = ctx.store->select(kLogUsers, { { QStringLiteral("uid"), uid } });
    std::optional<QJsonObject> user;
    for (const QJsonValue& v : staff) {
        if (normalisedName(v.toObject().value(QStringLiteral("username")).toString()) == target)
            user = v.toObject();
    }
    if (!user)
        return answer(QStringLiteral("error"), QStringLiteral("User not found."));
    const QString storedName = user->value(QStringLiteral("username")).toString();
    // Whether the user being edited holds the owner role decides which role changes are allowed.
    const bool editingOwner
        = user->value(QStringLiteral("role")).toString().trimmed().toLower() == QLatin1String("owner");
    // The owner role cannot move through this path. Demoting the owner is refused, and so is
    // promoting anyone else, even when the account has no owner; assign_first_owner is the only
    // way an owner is set here.
    if (editingOwner && newRole != QLatin1String("owner"))
        return answer(QStringLiteral("error"), QStringLiteral("Owner role cannot be changed."));
    if (!editingOwner && newRole == QLatin1String("owner"))
        return answer(QStringLiteral("error"), QStringLiteral("Owner is already assigned."));
    // User names are told apart without letter case at sign-in, so two may not differ only in case.
    for (const QJsonValue& v : staff) {
        const QString other = v.toObject().value(QStringLiteral("username")).toString();
        if (other != storedName && normalisedName(other).compare(newName, Qt::CaseInsensitive) == 0)
            return answer(QStringLiteral("error"), QStringLiteral("This username already exists."));
    }
    // One row change: the account's "access-" listeners hear it and every machine re-checks its access.
    ctx.store->updateRows(kLogUsers, { { QStringLiteral("uid"), uid }, { QStringLiteral("username"), storedName } },
                          { { QStringLiteral("username"), newName }, { QStringLiteral("role"), newRole } });
    return answer(QStringLiteral("ok"), QStringLiteral("User updated successfully."));
}

QJsonValue addClientAccount(CallContext& ctx, const QJsonObject& args)
{
    // The account is checked against current_uid. The new account then records ctx.uid as its
    // creator.
    StaffSession::requireOwnAccount(ctx, accountText(args, "current_uid"));
    if (!StaffSession::callerIsActiveOwner(ctx))
        return answer(QStringLiteral("owner_blocked"),
                      QStringLiteral("Only the account owner can add another account."));
    const QString name = accountText(args, "pharmacy_name");
    const QString category = accountText(args, "business_category");
    // The email is lower-cased before both the in-use lookup and createUser, so addresses that
    // differ only in case collide.
    const QString email = accountText(args, "email").toLower();
    const QString password = accountText(args, "password");
    if (name.isEmpty())
        return answer(QStringLiteral("error"), QStringLiteral("Enter account name."));
    if (category.isEmpty())
        return answer(QStringLiteral("error"), QStringLiteral("Enter business category."));
    if (email.isEmpty())
        return answer(QStringLiteral("error"), QStringLiteral("Enter email."));
    // The password is trimmed before its length is checked, and the trimmed text is what
    // createUser receives.
    if (password.size() < 6)
        return answer(QStringLiteral("error"), QStringLiteral("Password must be at least 6 characters."));
    // An email already known to the backend is refused before any user is created.
    if (!ctx.backend->userIdByEmail(email).isEmpty())
        return answer(QStringLiteral("error"), QStringLiteral("This email is already in use."));

    QString accountId;
    try {
        accountId = ctx.backend->createUser(email, password);
    } catch (const Fault& f) {
        // A refusal of the sign-up is the caller's to read; a data file that could not be written is the server's
        // failure and is answered as one, never as a sign-up the form should correct.
        if (f.status >= 500)
            throw;
        return answer(QStringLiteral("error"), f.message);
    }
    // The new account has no staff users: its first sign-in adds them, and the first owner is assigned there.
    ctx.store->insertRow(
        kClient,
        { { QStringLiteral("uid"), accountId },
          { QStringLiteral("pplan"),
            QJsonObject { { QStringLiteral("extra4"), name }, { QStringLiteral("extra6"), category } } },
          { QStringLiteral("email"), email },
          { QStringLiteral("device"), accountText(args, "device") },
          { kCreatedBy, ctx.uid } });
    QJsonObject out = answer(QStringLiteral("ok"), QStringLiteral("Account created successfully."));
    out.insert(QStringLiteral("account_uid"), accountId);
    return out;
}

// A key made from the name: letters and digits in lower case, every other run of characters one "_".
QString methodKeyOf(const QString& name)
{
    QString key;
    bool gap = false;
    for (const QChar c : name) {
        if (c.isLetterOrNumber()) {
            // A separator becomes "_" only before a following letter or digit, and only once the
            // key has begun. So "--Bank  Card-2!" gives "bank_card_2", with no leading or trailing
            // "_".
            if (gap && !key.isEmpty())
                key += QLatin1Char('_');
            key += c.toLower();
            gap = false;
        } else {
            gap = true;
        }
    }
    // Keys are cut to their first 60 characters.
    return key.left(60);
}

QJsonValue addClientPaymentMethod(CallContext& ctx, const QJsonObject& args)
{
    const QString uid = accountText(args, "p_uid");
    StaffSession::requireOwnAccount(ctx, uid);
    if (!StaffSession::callerIsActiveOwner(ctx))
        return answer(QStringLiteral("owner_blocked"),
                      QStringLiteral("Only the account owner can add payment methods."));
    const QString name = normalisedName(accountText(args, "p_method_name"));
    const QString key = methodKeyOf(name);
    // A name made only of symbols, such as "---", normalises to non-empty text but gives an empty
    // key, so it is refused.
    if (name.isEmpty() || key.isEmpty())
        return answer(QStringLiteral("error"), QStringLiteral("Please enter payment method name."));
    // A method is a duplicate if its name matches ignoring case or its key matches. "Bank Card"
    // and "bank-card" share the key bank_card, so both are the same method.
    for (const QJsonValue& v : ctx.store->select(kMethods, { { QStringLiteral("uid"), uid } })) {
        const QJsonObject row = v.toObject();
        if (normalisedName(row.value(QStringLiteral("method_name")).toString()).compare(name, Qt::CaseInsensitive) == 0
            || row.value(QStringLiteral("method_key")).toString().compare(key, Qt::CaseInsensitive) == 0)
            return answer(QStringLiteral("duplicate"), QStringLiteral("This payment method already exists."));
    }
    // A new method starts with amount 0 and count 0.
    ctx.store->insertRow(kMethods,
                         { { QStringLiteral("uid"), uid },
                           { QStringLiteral("method_key"), key },
                           { QStringLiteral("method_name"), name },
                           { QStringLiteral("amount"), 0 },
                           { QStringLiteral("count"), 0 } });
    QJsonObject out = answer(QStringLiteral("ok"), QStringLiteral("Payment method added successfully."));
    out.insert(QStringLiteral("method_key"), key);
    return out;
}

} // namespace

// Binds three handlers with registerRpc and three with registerFunction, each under the name
// callers use.
void registerAccountProcedures(LocalBackend& backend)
{
    backend.registerRpc(QStringLiteral("get_client_accounts"), &getClientAccounts);
    backend.registerRpc(QStringLiteral("add_client_payment_method"), &addClientPaymentMethod);
    backend.registerRpc(QStringLiteral("delete_all_account_data"), &deleteAllAccountData);
    backend.registerFunction(QStringLiteral("manage_users"), &manageUsers);
    backend.registerFunction(QStringLiteral("edit_user"), &editUser);
    backend.registerFunction(QStringLiteral("add_client_account"), &addClientAccount);
}

} // namespace localbackend
