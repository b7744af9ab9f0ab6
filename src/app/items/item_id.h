#pragma once

#include "core_export.h"

#include <QString>

/// The names under which an item and its supplier are kept.
class CORVANTA_CORE_EXPORT ItemId
{
public:
    /// Name, strength, form, size and unit joined as typed, keeping only Bengali letters and signs
    /// (U+0980..U+09FF), ASCII letters, digits and ".", lower-cased: "Napa 500" + "" + "Tablet" + "" + "Pcs"
    /// and "napa" + "500" + "tablet" + "" + "pcs" are both "napa500tabletpcs". The counter search cleans its
    /// query by the same rule, so a new item is found under its id.
    static QString build(const QString& name, const QString& strength, const QString& form, const QString& size,
                         const QString& unit);
    /// The add form's supplier key: every run of white space removed, lower-cased ("Eskayef (SK+F)" is
    /// "eskayef(sk+f)"). The purchase pages key suppliers by a stricter rule of their own.
    static QString supplierKey(const QString& company);
};
