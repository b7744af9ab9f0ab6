/*
 * Builds Supplier records from cli_company rows and the query that lists them; totals keep apart a
 * missing value and an unreadable one, while the due always reads as a number.
 */
#include "money/supplier.h"

#include "backend/supabase_client.h"
#include "money/money_rows.h"
#include "money/supplier_payment.h"
#include "shared/amounts.h"

namespace {

std::optional<double> supplierTotalOf(const QJsonValue& value)
{
    // Null or absent gives no total, which totalText shows as "0"; a value present but unreadable
    // gives 0, which goes through moneyText.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return Amounts::read(value).value_or(0);
}

} // namespace

QString Supplier::totalText(const std::optional<double>& total)
{
    return total ? Amounts::moneyText(*total) : QStringLiteral("0");
}

Supplier Supplier::fromRow(const QJsonObject& row)
{
    return { MoneyRows::text(row, "comid"), MoneyRows::text(row, "cname"),
             supplierTotalOf(row.value(QLatin1String("bmp"))), supplierTotalOf(row.value(QLatin1String("bby"))),
             SupplierPayment::dueOf(row.value(QLatin1String("due"))) };
}

backend::TableQuery Supplier::listQuery(backend::SupabaseClient& client, const QString& uid)
{
    return client.from(SupplierPayment::kTable)
        .select(QStringLiteral("won_uid, comid, cname, bby, bmp, due"))
        .eq(QStringLiteral("won_uid"), uid)
        .order(QStringLiteral("cname"))
        .order(QStringLiteral("comid"));
}
