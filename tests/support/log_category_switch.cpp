/*
 * Keeps one shared list of switched-on category patterns and installs one Qt category filter. That
 * filter runs the previously installed filter and then enables every level for matching
 * categories. The first live switch saves the earlier filter, and the last one to go puts it back.
 */
#include "log_category_switch.h"

#include <QLoggingCategory>

namespace {
QStringList g_on; // every switch alive, in order
QLoggingCategory::CategoryFilter g_previous = nullptr;

bool switchedOn(const char* name)
{
    const QString category = QString::fromLatin1(name);
    for (const QString& pattern : std::as_const(g_on)) {
        // A trailing '*' matches by prefix: "corvanta.*" matches "corvanta.db" because chopping
        // the star leaves "corvanta.".
        if (pattern.endsWith(QLatin1Char('*')) ? category.startsWith(pattern.chopped(1)) : category == pattern)
            return true;
    }
    return false;
}

void filter(QLoggingCategory* category)
{
    // Running the earlier filter first lets these enables take precedence over the rules it
    // applied.
    if (g_previous)
        g_previous(category);
    if (switchedOn(category->categoryName())) {
        category->setEnabled(QtDebugMsg, true);
        category->setEnabled(QtInfoMsg, true);
        category->setEnabled(QtWarningMsg, true);
        category->setEnabled(QtCriticalMsg, true);
    }
}
} // namespace

LogCategorySwitch::LogCategorySwitch(const QStringList& categories)
    : m_categories(categories)
{
    const bool first = g_on.isEmpty();
    g_on << categories;
    // Installing the filter runs it again over every category already registered.
    QLoggingCategory::CategoryFilter old = QLoggingCategory::installFilter(filter);
    if (first)
        g_previous = old;
}

LogCategorySwitch::~LogCategorySwitch()
{
    // removeOne takes out one occurrence per name, so an overlapping switch still keeps its own
    // copy.
    for (const QString& c : std::as_const(m_categories))
        g_on.removeOne(c);
    if (g_on.isEmpty()) {
        QLoggingCategory::installFilter(g_previous);
        g_previous = nullptr;
    } else {
        // Reinstalling the filter runs it again over every category with only the remaining
        // patterns.
        QLoggingCategory::installFilter(filter);
    }
}
