#pragma once

#include "core_export.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

/// One line of the open memo, read once from its `memo_draft` row (or built by a sale) and written back to the
/// table only where it is stored. Texts keep whether they were null; numbers are as stored, not cleaned.
struct CORVANTA_CORE_EXPORT MemoLine
{
    /// The row's key; none for a line that is not stored yet.
    std::optional<qint64> id;
    QString memoId;
    /// The key by which the line is changed and removed (the same value as memoId).
    QString historyId;
    QString itemId;
    QString name;
    QString company;
    double qty = 0;
    /// The table keeps a whole quantity as an integer: a line read back carries it so, and is written so.
    bool wholeQty = false;
    double unitPrice = 0; // up
    double unitBuy = 0; // sfx
    double totalPrice = 0; // tp
    double buyTotal = 0; // bby
    double mrpTotal = 0; // bmp
    double charged = 0; // csp
    QString sellDate; // "yyyy-MM-dd"
    QString createdAt;

    /// A row of `memo_draft`; a number that is missing or no number reads as 0.
    static MemoLine fromRow(const QVariantMap& row);
    static QList<MemoLine> fromRows(const QList<QVariantMap>& rows);
    /// The row as the table and the receipt take it: every column, null texts as null, `id` only when known.
    QVariantMap toRow() const;
    static QList<QVariantMap> toRows(const QList<MemoLine>& lines);

    /// The quantity as the table holds it: an integer when whole, a real otherwise.
    QVariant qtyValue() const;
    /// Sets the quantity; a whole one is kept as an integer.
    void setQty(double value);
    /// The quantity as shown: whole numbers without a fraction.
    QString qtyText() const;
    /// The charge as shown in the line editor.
    QString chargedText() const;

    bool operator==(const MemoLine& other) const = default;
};

Q_DECLARE_METATYPE(MemoLine)
