#pragma once

#include "core_export.h"

#include <QStringList>

/// The add form's fixed suggestion lists and how a typed text picks from them.
class CORVANTA_CORE_EXPORT AddItemSuggestions
{
public:
    static const QStringList& units();
    static const QStringList& forms();
    static const QStringList& genericNames();
    static const QStringList& categories();
    static const QStringList& companies();

    /// All of `list` for an empty text; else those starting with the trimmed text, ignoring case; in category
    /// mode those with any comma-separated part that starts with it ("gas" offers "Medicine, Gastro").
    static QStringList match(const QStringList& list, const QString& typed, bool categoryMode = false);
};
