#pragma once

#include "utils/latest_request.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;

/// One supplier of the selector: its name and how many of its items are low. Two rows are the same choice
/// when their names are equal.
struct SupplierRow
{
    QString cname;
    qint64 lowCount = 0;
    bool operator==(const SupplierRow& other) const { return cname == other.cname; }
};

/// A searchable supplier choice: closed, a button with the chosen supplier's name and its count chip; opened, a
/// popup at most 350 px high with a search box and one row per supplier. Each opening, and each change of the
/// search text after 120 ms of quiet, asks `fetch` with the trimmed text; an empty text's rows are headed by
/// "All Company" with the rows' summed count. A failed fetch shows no rows.
class SupplierSelector : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxPopupHeight = 350;
    static constexpr int kSearchDelayMs = 120;
    static const QString kAllCompany;

    using Fetch = std::function<QCoro::Task<QList<SupplierRow>>(QString search)>;

    explicit SupplierSelector(Fetch fetch, QWidget* parent = nullptr);

    /// `rows` headed by "All Company" whose count is the sum of theirs.
    static QList<SupplierRow> withAllCompany(const QList<SupplierRow>& rows);

    /// The rows the closed selector picks its shown row from, and the chosen name.
    void setRows(const QList<SupplierRow>& rows, const QString& selection);
    /// The shown row: the first row named as the selection, else the first row; nothing while there are none.
    std::optional<SupplierRow> shownRow() const;

    void openPopup();
    void closePopup();
    bool isPopupOpen() const;
    QList<SupplierRow> popupRows() const { return m_popupRows; }
    QLineEdit* searchField() const { return m_search; }
    /// Chooses a row of the popup, as a click on it does.
    void choosePopupRow(int index);

signals:
    void chosen(const SupplierRow& row);
    /// The popup's rows were replaced by an answer (or emptied by a failure).
    void popupRowsChanged();

private:
    QCoro::Task<> fetchRows();
    void fillPopup();
    void showClosed();

    Fetch m_fetch;
    QList<SupplierRow> m_rows;
    QString m_selection;
    QList<SupplierRow> m_popupRows;
    LatestRequest m_requests;

    QToolButton* m_button = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_chip = nullptr;
    QFrame* m_popup = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QTimer* m_delay = nullptr;
};
