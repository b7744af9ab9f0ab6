#pragma once

#include "core_export.h"

#include <QColor>
#include <QList>
#include <QString>

/// One abbreviation of the dashboards with its full name and its meaning in English and in Bengali.
struct CORVANTA_CORE_EXPORT TermData
{
    QString code;
    QString fullName;
    QString english;
    QString bengali;
};

struct CORVANTA_CORE_EXPORT TermSection
{
    QString title;
    QColor color;
    QList<TermData> terms;
};

/// The financial terms guide: six sections of the abbreviations the dashboards use.
class CORVANTA_CORE_EXPORT FinancialTerms
{
public:
    static TermData term(const QString& code, const QString& fullName, const QString& english, const QString& bengali);
    static QList<TermSection> sections();
    static QString title(); // two lines
};
