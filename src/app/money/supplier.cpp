#include "money/supplier.h"

#include "money/money_rows.h"
#include "money/supplier_payment.h"
#include "shared/amounts.h"

namespace {

std::optional<double> supplierTotalOf(const QJsonValue& value)
{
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
