#pragma once

#include "core_export.h"
#include "items/item_details.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

/// The texts of the add-item form, as typed.
struct CORVANTA_CORE_EXPORT AddItemForm
{
    QString name;
    QString strength;
    QString form;
    QString mrp;
    QString byp;
    QString use;
    QString stock;
    QString unit;
    QString alert;
    QString minSell;
    QString size;
    QString expiry;
    QString category;
    QString company;
    QString generic;
    QString location;
};

/// The add-item form's rules, free of widgets.
class CORVANTA_CORE_EXPORT AddItemRules
{
public:
    /// The form check's first failing message, in the order the form asks; empty when the form may be saved.
    static QString validate(const AddItemForm& form);
    /// The save's own checks of MRP, BYP and a stock above 0; empty when they pass.
    static QString checkAmounts(const AddItemForm& form);
    /// Empty, or four digits, a month 01..12 and a day 01..31 (no calendar check).
    static bool isValidExpireDate(const QString& text);

    /// The alert level for a stock text: floor(stock / 4), at least 10, as a whole number; nothing when the
    /// text is empty or not a number.
    static std::optional<QString> alertFromStock(const QString& stockText);
    /// BYP = MRP - Use x MRP / 100 as number text; nothing when either is empty or not a number, or the BYP
    /// would be below 0.
    static std::optional<QString> buyFromMrpUse(const QString& mrpText, const QString& useText);
    /// Use = (MRP - BYP) / MRP x 100 with two decimals; nothing unless both totals are above 0.
    static std::optional<QString> usePercent(const QString& totalMrpText, const QString& totalBypText);

    /// The eighteen parameters of `add_item_with_totals`: texts trimmed, the alert level as text, the minimum
    /// sale 0 when empty. A JSON object keeps no order; parameterNames() gives the procedure's order.
    static QJsonObject parameters(const AddItemForm& form, const QString& itemId, const QString& businessCategory,
                                  const ItemDetails& details);
    static QStringList parameterNames();
    /// The supplier row stored after an add: key, name, the Use percent (0 when empty or not a number) and the
    /// local time without a zone.
    static QJsonObject supplierRow(const QString& accountId, const QString& company, const QString& useText,
                                   const QDateTime& now);
    /// A failure that says the item id is taken ("duplicate", "already exists", "unique" or "23505").
    static bool isDuplicateFailure(const QString& message);
    /// The four lines of the success bar, the answer's values as they came ("null" when missing).
    static QString successMessage(const QJsonValue& answer);
};
