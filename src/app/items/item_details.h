#pragma once

#include "core_export.h"

#include <QJsonObject>
#include <QList>
#include <QString>

/// An item's free details: a plain text, or a table of property and value rows.
struct CORVANTA_CORE_EXPORT ItemDetails
{
    enum class Mode { Plain, Table };
    struct Row
    {
        QString property;
        QString value;

        bool operator==(const Row&) const = default;
    };

    Mode mode = Mode::Plain;
    QString plainText;
    QList<Row> rows;

    /// {mode: "plain", text} with the text untrimmed, or {mode: "table", rows: [{property, value}]} with each
    /// text trimmed and the rows whose two texts are empty left out.
    QJsonObject toJson() const;

    bool operator==(const ItemDetails&) const = default;
};
