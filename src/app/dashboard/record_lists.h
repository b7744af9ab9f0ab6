#pragma once

#include "core_export.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>

/// The daily, monthly and yearly record lists: which counter table each mode reads, its texts, and the period keys
/// its rows give.
class CORVANTA_CORE_EXPORT RecordLists
{
public:
    struct Mode
    {
        QString mode; // "all_days", "all_months" or "all_years"
        QString table; // the counter table of the list and of its record dialog
        QString title; // the page title
        QString emptyText; // the text of an empty list
        QString kind; // the record dialog's kind: "day", "month" or "year"
        QString dialogTitle; // the dialog title before the key, with its em dash
        bool dayKeys = false; // a key is the text before the first "T"
    };

    /// The mode's description; nothing for an unknown mode.
    static std::optional<Mode> mode(const QString& mode);
    /// The dialog title of a key: "Day — 2024-05-01".
    static QString dialogTitle(const Mode& mode, const QString& key);

    /// The distinct period keys of the rows' `record_date`, newest first: blank and missing dates give none, the
    /// several rows of one period (one per row kind) one key.
    static QStringList keys(const QJsonArray& rows, const Mode& mode);
};
