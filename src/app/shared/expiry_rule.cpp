/*
 * Splits an expiry text on "-" into year, month and an optional day, then compares it with a given
 * today, either as a full date or as a running month count of year times twelve plus month.
 */
#include "shared/expiry_rule.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The pattern rejects blanks, decimals and empty parts; toInt still fails on a number too large
// for int, which also gives nothing.
std::optional<int> strictInt(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    if (!re.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

std::optional<QDate> ExpiryRule::expiryDate(const QString& cdt)
{
    const QStringList parts = cdt.trimmed().split(u'-');
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    const auto year = strictInt(parts.at(0));
    const auto month = strictInt(parts.at(1));
    if (!year || !month || *month < 1 || *month > 12)
        return std::nullopt;
    // Two parts mean the month's last day, found from the first day's daysInMonth: "2024-02" gives
    // 2024-02-29.
    if (parts.size() == 2) {
        const QDate first(*year, *month, 1);
        if (!first.isValid())
            return std::nullopt;
        return QDate(*year, *month, first.daysInMonth());
    }
    const auto day = strictInt(parts.at(2));
    if (!day)
        return std::nullopt;
    const QDate d(*year, *month, *day);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

bool ExpiryRule::isExpired(const QString& cdt, const QDate& today)
{
    const auto d = expiryDate(cdt);
    return d && *d < today;
}

bool ExpiryRule::isExpired(const QString& cdt, const QDate& today, Mode mode)
{
    if (mode == Mode::ExactDay)
        return isExpired(cdt, today);
    const QStringList parts = cdt.trimmed().split(u'-');
    // MonthOnly needs exactly two parts, so a full date is never past; fewer than two parts is
    // never past in any mode.
    if (parts.size() < 2 || (mode == Mode::MonthOnly && parts.size() != 2))
        return false;
    const auto year = strictInt(parts.at(0));
    const auto month = strictInt(parts.at(1));
    if (!year || !month)
        return false;
    // Only ByCheckedMonth checks the month's range; ByMonth also takes month 0 or a negative
    // month, which count back into the previous year.
    if (mode == Mode::ByCheckedMonth && (*month < 1 || *month > 12))
        return false;
    // Months counted from year 0, so that month 13 of a year is January of the next.
    const qint64 expiryMonth = qint64(*year) * 12 + (*month - 1);
    const qint64 currentMonth = qint64(today.year()) * 12 + (today.month() - 1);
    // In ByMonth "2023-13" counts as 2023*12+12 = 24288, the same as January 2024, so it is not
    // past during January 2024.
    return expiryMonth < currentMonth;
}
