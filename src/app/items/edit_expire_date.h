#pragma once

#include "core_export.h"

#include <QString>

/// The item list's expiry entry (not the add form's, which has rules of its own): only digits, at most eight,
/// laid out as yyyy-MM-dd while typed; a month or day that no calendar has is refused; the caret stays where
/// the digit went in.
class CORVANTA_CORE_EXPORT EditExpireDateFormatter
{
public:
    struct Value
    {
        QString text;
        int caret = 0;
    };

    /// The value to keep after an edit from `previous` to `next`, whose caret is `nextCaret` (-1: none, taken
    /// as its end). A refused edit answers `previous` with its caret at `previousCaret`.
    static Value formatEditUpdate(const QString& previous, int previousCaret, const QString& next, int nextCaret);

    /// A real calendar date written yyyy-MM-dd (2026-02-30 is not).
    static bool isValidDate(const QString& text);
};
