#pragma once

#include <QDateTime>
#include <QDialog>

#include <qcorotask.h>

#include <functional>

class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;

/// The write-off entry dialog: the item's name, the quantity ("Qty") and, on the expired page, the month the
/// write-off is dated in. Its one button checks the quantity and hands it to the page's save; a failure keeps
/// the dialog open so the entry can be sent again.
class WriteOffDialog : public QDialog
{
    Q_OBJECT
public:
    /// The failure text of the checks before sending, or empty text to send.
    using Check = std::function<QString()>;
    /// Sends the write-off; throws what the backend answered.
    using Save = std::function<QCoro::Task<>(double qty, QDateTime chosen)>;

    WriteOffDialog(const QString& title, const QString& itemName, bool monthField, const QDateTime& opened,
                   QWidget* parent = nullptr);

    void setCheck(Check check) { m_check = std::move(check); }
    void setSave(Save save) { m_save = std::move(save); }

    QDateTime chosenDate() const { return m_chosen; }
    /// The first day of a month at local midnight becomes the chosen date.
    void chooseMonth(int year, int month);
    bool isBusy() const { return m_busy; }
    /// The dialog finishes an earlier write-off of its item, of `qty`: the quantity shows it and takes no input,
    /// and a line says so.
    void setUnfinished(double qty);
    bool isUnfinished() const { return m_unfinished; }

    QCoro::Task<> save();

signals:
    /// A save has ended, whatever its outcome.
    void saveSettled();

private:
    void openMonthPicker();
    void showMonth();
    void setBusy(bool busy);

    Check m_check;
    Save m_save;
    QDateTime m_chosen;
    bool m_busy = false;
    bool m_unfinished = false;
    QLineEdit* m_qty = nullptr;
    QLabel* m_unfinishedNote = nullptr;
    QPushButton* m_month = nullptr;
    BusyButton* m_action = nullptr;
};
