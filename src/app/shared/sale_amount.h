#pragma once

#include "core_export.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <compare>

/// A figure of the sales, purchase, transfer and return screens (a quantity, a price, a line or memo total), always
/// held rounded by the sales rule: three decimals, halves away from zero as the exact binary value decides
/// (Amounts::cleanSale). Every result of its arithmetic is rounded again, so a figure never carries a hair that a sum
/// or product left.
///
/// It is a double and not a count of thousandths: the stored rows and the numbers sent to the backend are the
/// doubles this rule gives, and a product is rounded from its binary value (1.0005 is 1.0), which a count of
/// thousandths, exact at every half, would round the other way.
class CORVANTA_CORE_EXPORT SaleAmount
{
public:
    constexpr SaleAmount() = default;

    /// The value rounded by the sales rule; a value that is not finite is kept as it is.
    static SaleAmount of(double value);
    /// A typed or stored text, trimmed; 0 when it is not a number.
    static SaleAmount fromText(const QString& text);
    /// A record's value: a number, the text of one, or nothing; 0 when it is not a number.
    static SaleAmount fromRecord(const QVariant& value);

    double value() const { return m_value; }
    bool isPositive() const { return m_value > 0; }
    bool isZero() const { return m_value == 0; }

    /// As the memo's records and the backend's text parameters keep it (Amounts::recordText).
    QString recordText() const;
    /// As a number sent to the backend or stored.
    QJsonValue json() const { return m_value; }
    QVariant variant() const { return m_value; }

    SaleAmount operator+(SaleAmount other) const { return of(m_value + other.m_value); }
    SaleAmount operator-(SaleAmount other) const { return of(m_value - other.m_value); }
    SaleAmount operator-() const { return of(-m_value); }
    SaleAmount operator*(SaleAmount other) const { return of(m_value * other.m_value); }
    SaleAmount& operator+=(SaleAmount other) { return *this = *this + other; }
    /// The figure times a factor that is no sales figure itself (a share, a ratio), rounded once.
    SaleAmount times(double factor) const { return of(m_value * factor); }

    bool operator==(const SaleAmount& other) const { return m_value == other.m_value; }
    std::partial_ordering operator<=>(const SaleAmount& other) const { return m_value <=> other.m_value; }

private:
    explicit constexpr SaleAmount(double value)
        : m_value(value)
    {
    }

    double m_value = 0;
};
