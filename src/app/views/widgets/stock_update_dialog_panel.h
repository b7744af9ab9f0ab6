#pragma once

#include <QDialog>
#include <QFrame>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class BusyIndicator;

/// What a page hands to the line panel. `onPerform` gets the qty, MRP and total buy texts (trimmed, as typed;
/// total buy "0" with the mode off) and the total-buy mode; the panel waits for it.
struct StockUpdatePanelParams
{
    QString itemId;
    QString fullName;
    QString currentHtl;
    QString currentDpr;
    QString currentSfx;
    std::function<QCoro::Task<>(QString qty, QString mrp, QString totalBuy, bool totalBuyMode)> onPerform;
    std::function<void()> onClose;
    bool hasItems = false;
    /// The mode the lines already listed fix; none for an empty list (and on the transfer page).
    std::optional<bool> fixedHasTotalBuyMode;
    QString buttonText;
    QString noteText;
    bool mrpEditable = true;
    bool hideTotalBuyOption = false;
};

/// The panel through which one line is entered on the purchase, return and transfer pages: stock, MRP and buy
/// price of the picked item, the quantity (and MRP, and the line's total buy price in total-buy mode), checked
/// before they go to the page. It reads and writes no store.
class StockUpdateDialogPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    explicit StockUpdateDialogPanel(StockUpdatePanelParams params, QWidget* parent = nullptr);

    /// New values while the panel is shown: a change of item, of `hasItems` or of the fixed mode empties what was
    /// typed and puts the focus into Qty; otherwise everything typed stays. Each new showing of the panel (shown
    /// again after the page hid it) starts empty, with the MRP field at `currentDpr`.
    void setParams(StockUpdatePanelParams params);
    const StockUpdatePanelParams& params() const { return m_params; }

    bool isBusy() const { return m_busy; }
    bool totalBuyMode() const { return m_totalBuyMode; }
    /// The mode was fixed by the first line of the list.
    bool isModeLocked() const;
    /// The check box or its row: flips the mode unless it is locked ("Mode Locked").
    void toggleMode();
    /// Checks what was typed ("Invalid Input" on the first failure) and hands the line to the page.
    QCoro::Task<> handlePerform();
    QDialog* showBuyPriceInfoDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyFixedMode();
    void reset();
    void showError(const QString& message);
    void setBusy(bool busy);
    void focusQtyLater();
    QLineEdit* numberField(const QString& name, const QString& hint);

    StockUpdatePanelParams m_params;
    bool m_busy = false;
    bool m_totalBuyMode = false;
    bool m_hiddenSinceShown = false;

    QLabel* m_stock = nullptr;
    QLabel* m_mrpBox = nullptr;
    QLineEdit* m_mrp = nullptr;
    QLabel* m_byp = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_name = nullptr;
    QWidget* m_modeRow = nullptr;
    QCheckBox* m_modeCheck = nullptr;
    QLabel* m_modeLabel = nullptr;
    QLineEdit* m_qty = nullptr;
    QLineEdit* m_totalBuy = nullptr;
    QPushButton* m_add = nullptr;
    BusyIndicator* m_addBusy = nullptr;
    QPushButton* m_close = nullptr;
};

/// What "Have total buy price for each items" means, in English or Bengali.
class BuyPriceInfoDialog : public QDialog
{
    Q_OBJECT
public:
    static QString englishTitle();
    static QString englishText();
    static QString banglaTitle();
    static QString banglaText();

    explicit BuyPriceInfoDialog(QWidget* parent = nullptr);
    bool isBangla() const { return m_bangla; }
    void showLanguage(bool bangla);

private:
    bool m_bangla = false;
    QLabel* m_title = nullptr;
    QTextEdit* m_text = nullptr;
};
