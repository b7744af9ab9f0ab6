/*
 * Stacks the possible bodies of a list page: the busy indicator, which the constructor always
 * adds, then whichever of failure label, empty text and list the page adds. Each show call
 * switches the current page. showRows picks one from a row count and a failure text. A failure
 * label is created on the first showError if the page never added one.
 */
#include "views/widgets/list_states.h"

#include "ui/app_theme.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/wrap_label.h"

#include <QLabel>
#include <QVBoxLayout>

ListStates::ListStates(const QString& name, const QString& loadingName, QWidget* parent)
    : QStackedWidget(parent)
{
    // An empty name leaves the default object name untouched, and the same holds for the
    // indicator.
    if (!name.isEmpty())
        setObjectName(name);
    m_loading = new QWidget(this);
    auto* layout = new QVBoxLayout(m_loading);
    auto* indicator = new BusyIndicator(m_loading);
    if (!loadingName.isEmpty())
        indicator->setObjectName(loadingName);
    layout->addWidget(indicator, 0, Qt::AlignCenter);
    // The loading page is the first page added, so a new body shows the busy indicator until
    // something else is chosen.
    addWidget(m_loading);
}

QLabel* ListStates::failureLabel(const QString& name, QWidget* parent)
{
    // The failure text wraps and stops after 6 lines; the full reason goes in the tooltip, per the
    // header.
    constexpr int kFailureLines = 6;
    auto* label = new WrapLabel(QString(), kFailureLines, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(8, 24, 8, 24);
    AppTheme::setRole(label, AppTheme::Role::errorText);
    return label;
}

QLabel* ListStates::addError(const QString& name)
{
    m_error = failureLabel(name, this);
    addWidget(m_error);
    return m_error;
}

QLabel* ListStates::addEmpty(const QString& text, const QString& name)
{
    m_empty = new QLabel(text, this);
    m_empty->setObjectName(name);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    addWidget(m_empty);
    return m_empty;
}

void ListStates::addList(QWidget* list)
{
    m_list = list;
    addWidget(list);
}

void ListStates::showLoading()
{
    setCurrentWidget(m_loading);
}

void ListStates::showError(const QString& text)
{
    // A page that never called addError gets a label named "listError" on its first failure.
    if (!m_error)
        addError(QStringLiteral("listError"));
    m_error->setText(text);
    setCurrentWidget(m_error);
}

void ListStates::showEmpty()
{
    // Without an addEmpty call this does nothing and the current page stays shown; showList
    // behaves the same without addList.
    if (m_empty)
        setCurrentWidget(m_empty);
}

void ListStates::showList()
{
    if (m_list)
        setCurrentWidget(m_list);
}

void ListStates::showRows(qsizetype count, const QString& failure)
{
    // A count above zero shows the list even if a failure is given. For example, count 0 with
    // failure "timeout" shows the error, count 0 with no failure shows the empty text, and count 3
    // shows the list.
    if (count > 0)
        showList();
    else if (!failure.isEmpty())
        showError(failure);
    else
        showEmpty();
}
