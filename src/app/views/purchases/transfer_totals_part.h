#pragma once

#include "shared/payment_split_service.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class WrapLabel;

/// What the stock transfer page shows under its list: Total Buy Price and Total MRP, "Transfer For", the payment
/// box (the split, or "Not Paid" for a transfer with no amount), "Save Transfer" and the note of an unfinished
/// transfer. The page holds the split and runs the save.
class TransferTotalsPart : public QWidget
{
    Q_OBJECT
public:
    explicit TransferTotalsPart(QWidget* parent = nullptr);

    void setTotals(const QString& totalBuyText, const QString& totalMrpText);
    QString transferFor() const;
    void setTransferFor(const QString& text);
    void setTransferForError(bool error);
    bool hasTransferForError() const { return m_transferForError; }
    /// The box marks a split that does not add up to the total buy value.
    void showPayment(const PaymentSplit& split, const QString& methodLabel, bool noAmount, double totalBuy);
    void setSaveBusy(bool busy);
    void setPendingShown(bool shown);
    QString pendingText() const;

signals:
    void paymentClicked();
    void saveClicked();

private:
    bool m_transferForError = false;
    QLabel* m_totalBuyLabel = nullptr;
    QLabel* m_totalMrpLabel = nullptr;
    QLineEdit* m_transferFor = nullptr;
    QLabel* m_transferForErrorLabel = nullptr;
    QPushButton* m_payBox = nullptr;
    WrapLabel* m_payLabel = nullptr;
    QLabel* m_payTotal = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_pendingNote = nullptr;
};
