#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

/// Everything a receipt shows, handed over by value so printing never reads a store.
struct ReceiptContent
{
    QString shopInfo; // lines separated by "\n"
    QString memoId;
    QList<QVariantMap> lines; // {name: text, qty: any, up: number, tp: number}
    QString customerName;
    QString customerMobile;
    QString conditionText;
    double totalPrice = 0;
    double discount = 0;
    double previousDue = 0;
    double paid = 0;
};

/// The receipt's columns in units of the printer's 12-unit row grid.
struct ReceiptGridWidths
{
    int name = 6;
    int qty = 2;
    int up = 2;
    int tp = 2;
    bool operator==(const ReceiptGridWidths&) const = default;
};
