#pragma once

#include <QStackedWidget>

class BusyIndicator;
class QLabel;

/// The body of a list page: a busy indicator while the list loads, the failure (red, centred), the text shown
/// when there is nothing to list, or the list itself. A page adds the states it has.
class ListStates : public QStackedWidget
{
    Q_OBJECT
public:
    /// `name` names the body (when given), `loadingName` its busy indicator (when given).
    ListStates(const QString& name, const QString& loadingName, QWidget* parent);

    /// The label a list's failure is shown in, red and centred, named `name`: a server's reason may be long and
    /// unbroken, so it wraps inside words too and stops after a few lines, the whole text in its tooltip.
    static QLabel* failureLabel(const QString& name, QWidget* parent = nullptr);

    /// The failure's label, named `name` (a page that names none gets one named "listError" when it first fails).
    QLabel* addError(const QString& name);
    /// The centred, word-wrapping text for an empty list, named `name`.
    QLabel* addEmpty(const QString& text, const QString& name);
    /// The list (or whatever the page shows once loaded).
    void addList(QWidget* list);

    void showLoading();
    void showError(const QString& text);
    void showEmpty();
    void showList();
    /// The list; when it has no rows, the failure of the load that left it empty, else the empty text. A load that
    /// failed never reads as a list with nothing in it.
    void showRows(qsizetype count, const QString& failure = {});

private:
    QWidget* m_loading;
    QLabel* m_error = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
};
