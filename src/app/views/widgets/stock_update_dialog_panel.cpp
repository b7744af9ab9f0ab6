/*
 * A floating card where one stock line is typed, checked and handed to the page's onPerform
 * callback: quantity, MRP and, in total-buy mode, the line's total buy price. setParams refreshes
 * the shown values and calls reset when the item, hasItems or the fixed mode changes; reset also
 * runs on each fresh showing, which hideEvent and showEvent detect together. The mode starts from
 * the fixed mode in the parameters, and toggleMode flips it only while unlocked. handlePerform
 * blocks double submits through m_busy, and setBusy swaps the button text for a spinner while the
 * callback runs.
 */
#include "views/widgets/stock_update_dialog_panel.h"

#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "shared/sale_numbers.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "ui/common/busy_indicator.h"
#include "ui/common/message_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

/// A decimal number, or nothing when the text is not one.
std::optional<double> readNumber(const QString& text)
{
    // A parse that succeeds but yields a non-finite value is also treated as no number, so every
    // check in handlePerform compares finite values only.
    double v = 0;
    if (!Amounts::parse(text, &v) || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A centred caption over the given value widget, with no margins, so the three boxes of the top
// row line up.
QWidget* valueBox(const QString& caption, QWidget* value)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* cap = new QLabel(caption);
    cap->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(cap, AppTheme::Role::fieldCaption);
    col->addWidget(cap);
    col->addWidget(value);
    return box;
}

// The read-only look shared by the stock, MRP and buy-price values: centred, outlined and at least
// 30 pixels high.
QLabel* borderedValue(const QString& name, const QString& text)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(30);
    AppTheme::setRole(l, AppTheme::Role::outlined);
    return l;
}

} // namespace

StockUpdateDialogPanel::StockUpdateDialogPanel(StockUpdatePanelParams params, QWidget* parent)
    : QFrame(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("stockUpdateDialogPanel"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    AppTheme::setRole(this, AppTheme::Role::raisedCard);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);

    // Three boxes of one width, so no value is cut whatever the MRP field wants.
    auto* boxes = new QHBoxLayout;
    m_stock = borderedValue(QStringLiteral("panelStock"), m_params.currentHtl);
    boxes->addWidget(valueBox(QStringLiteral("In Stock"), m_stock), 1);
    // MRP has two forms in one cell, an editable field and a read-only box; setParams shows
    // exactly one of them according to mrpEditable.
    m_mrp = numberField(QStringLiteral("panelMrpInput"), QString());
    m_mrp->setAlignment(Qt::AlignCenter);
    m_mrpBox = borderedValue(QStringLiteral("panelMrp"), m_params.currentDpr);
    auto* mrpStack = new QWidget;
    auto* mrpCol = new QVBoxLayout(mrpStack);
    mrpCol->setContentsMargins(0, 0, 0, 0);
    mrpCol->addWidget(m_mrp);
    mrpCol->addWidget(m_mrpBox);
    boxes->addWidget(valueBox(QStringLiteral("MRP"), mrpStack), 1);
    m_byp = borderedValue(QStringLiteral("panelByp"), m_params.currentSfx);
    boxes->addWidget(valueBox(QStringLiteral("BYP"), m_byp), 1);
    layout->addLayout(boxes);

    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("panelNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    AppTheme::setRole(m_note, AppTheme::Role::alertText);
    layout->addWidget(m_note);

    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("panelItemName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    AppTheme::setRole(m_name, AppTheme::Role::screenTitle);
    layout->addWidget(m_name);

    m_modeRow = new QWidget;
    m_modeRow->setObjectName(QStringLiteral("panelModeRow"));
    m_modeRow->setCursor(Qt::PointingHandCursor);
    // Both the row and its label are filtered: a click on the label opens the explanation, a click
    // elsewhere on the row toggles the mode (see eventFilter).
    m_modeRow->installEventFilter(this);
    auto* modeLayout = new QHBoxLayout(m_modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    m_modeCheck = new QCheckBox;
    m_modeCheck->setObjectName(QStringLiteral("panelModeCheck"));
    modeLayout->addWidget(m_modeCheck);
    m_modeLabel = new QLabel(QStringLiteral("Have total buy price for each items"));
    m_modeLabel->setObjectName(QStringLiteral("panelModeLabel"));
    AppTheme::setRole(m_modeLabel, AppTheme::Role::linkText);
    m_modeLabel->installEventFilter(this);
    modeLayout->addWidget(m_modeLabel, 1);
    layout->addWidget(m_modeRow);
    // The check box shows the mode; a click asks for a toggle, which a locked mode refuses.
    connect(m_modeCheck, &QCheckBox::clicked, this, [this] {
        // QCheckBox has already flipped its own state by the time clicked fires; putting it back
        // first lets toggleMode alone decide, so a locked mode leaves the box as it was.
        m_modeCheck->setChecked(m_totalBuyMode);
        toggleMode();
    });

    auto* inputs = new QHBoxLayout;
    m_qty = numberField(QStringLiteral("panelQtyInput"), QStringLiteral("Qty"));
    m_totalBuy = numberField(QStringLiteral("panelTotalBuyInput"), QStringLiteral("Total Buy"));
    inputs->addWidget(m_qty);
    inputs->addWidget(m_totalBuy);
    layout->addLayout(inputs);

    m_add = new QPushButton;
    m_add->setObjectName(QStringLiteral("panelAddButton"));
    m_add->setMinimumHeight(38);
    AppTheme::setRole(m_add, AppTheme::Role::saveButton);
    auto* addLayout = new QHBoxLayout(m_add);
    addLayout->setContentsMargins(0, 0, 0, 0);
    // The spinner sits centred inside the Add button through the button's own layout; setBusy
    // shows it while clearing the button text.
    m_addBusy = new BusyIndicator(m_add);
    m_addBusy->setObjectName(QStringLiteral("panelAddBusy"));
    m_addBusy->setFixedSize(24, 24);
    m_addBusy->hide();
    addLayout->addWidget(m_addBusy, 0, Qt::AlignCenter);
    layout->addWidget(m_add);
    m_close = new QPushButton(QStringLiteral("CLOSE"));
    m_close->setObjectName(QStringLiteral("panelCloseButton"));
    m_close->setMinimumHeight(34);
    AppTheme::setRole(m_close, AppTheme::Role::dangerButton);
    layout->addWidget(m_close);

    connect(m_add, &QPushButton::clicked, this, [this] {
        // The coroutine starts at once and goes on after the slot returns; its frame holds the
        // QPointer by value for the whole run.
        [](QPointer<StockUpdateDialogPanel> self) -> QCoro::Task<> {
            try {
                co_await self->handlePerform();
            } catch (const std::exception&) {
                // The page has reported its own failure; the panel shows none.
            }
        }(this);
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        // An empty onClose makes CLOSE do nothing; the panel never hides itself.
        if (m_params.onClose)
            m_params.onClose();
    });
    connect(m_qty, &QLineEdit::returnPressed, this, [this] {
        // Return in Qty moves on to Total Buy only when that field is in use, otherwise straight
        // to Add.
        if (m_totalBuyMode && m_totalBuy->isVisible())
            m_totalBuy->setFocus();
        else
            m_add->setFocus();
    });
    connect(m_totalBuy, &QLineEdit::returnPressed, this, [this] { m_add->setFocus(); });

    // setParams gets a copy of m_params, so its comparison finds no change and no reset runs here;
    // the MRP text, the mode and the focus are set by the next three lines instead.
    setParams(m_params);
    m_mrp->setText(m_params.currentDpr);
    applyFixedMode();
    focusQtyLater();
}

QLineEdit* StockUpdateDialogPanel::numberField(const QString& name, const QString& hint)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AmountFieldValidator::install(edit, AmountFieldValidator::Filter::LeadingNumber);
    edit->setMinimumHeight(32);
    // Pasted text and setText calls pass this filter too: after each change the text is cut back
    // to its leading number, and the setText re-emits textChanged so the kept text is checked
    // again.
    connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString kept = PurchaseLines::leadingNumber(text);
        if (kept != text)
            edit->setText(kept);
    });
    return edit;
}

void StockUpdateDialogPanel::setParams(StockUpdatePanelParams params)
{
    // Only these three fields decide whether typed values are discarded; a new stock, MRP, note or
    // button text alone keeps what the user has typed.
    const bool changed = m_params.itemId != params.itemId || m_params.hasItems != params.hasItems
        || m_params.fixedHasTotalBuyMode != params.fixedHasTotalBuyMode;
    m_params = std::move(params);
    m_stock->setText(m_params.currentHtl);
    m_mrpBox->setText(m_params.currentDpr);
    m_byp->setText(m_params.currentSfx);
    m_mrp->setVisible(m_params.mrpEditable);
    m_mrpBox->setVisible(!m_params.mrpEditable);
    m_note->setText(m_params.noteText);
    m_note->setVisible(!m_params.noteText.isEmpty());
    m_name->setText(m_params.fullName);
    m_modeRow->setVisible(!m_params.hideTotalBuyOption);
    // While busy the button shows only the spinner; setBusy(false) later restores buttonText from
    // whatever params are current then.
    if (!m_busy)
        m_add->setText(m_params.buttonText);
    if (changed)
        reset();
}

void StockUpdateDialogPanel::reset()
{
    m_qty->clear();
    // The MRP field goes back to the item's current DPR, so a value typed for an earlier item or
    // line does not carry over.
    m_mrp->setText(m_params.currentDpr);
    m_totalBuy->clear();
    applyFixedMode();
    focusQtyLater();
}

void StockUpdateDialogPanel::focusQtyLater()
{
    // Deferred to the next event-loop turn, after the caller has finished showing or laying out
    // the panel; a panel still hidden by then gets no focus.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            m_qty->setFocus();
    });
}

bool StockUpdateDialogPanel::isModeLocked() const
{
    // Locked only when the list already has lines and a fixed mode is given: with hasItems false
    // and a fixed mode of true the mode starts on but can still be switched off.
    return m_params.hasItems && m_params.fixedHasTotalBuyMode.has_value();
}

void StockUpdateDialogPanel::applyFixedMode()
{
    // No fixed mode means the panel starts with the mode off.
    m_totalBuyMode = m_params.fixedHasTotalBuyMode.value_or(false);
    m_modeCheck->setChecked(m_totalBuyMode);
    m_totalBuy->setVisible(m_totalBuyMode);
}

void StockUpdateDialogPanel::toggleMode()
{
    if (isModeLocked()) {
        MessageDialog::inform(window(), QStringLiteral("Mode Locked"),
                              QStringLiteral("This can be decided for first time only.\n\nIf you need to change it, "
                                             "delete all SQL items and start new."));
        return;
    }
    m_totalBuyMode = !m_totalBuyMode;
    // Leaving the mode empties the hidden total, so switching the mode back on shows an empty
    // field rather than an old value.
    if (!m_totalBuyMode)
        m_totalBuy->clear();
    m_modeCheck->setChecked(m_totalBuyMode);
    m_totalBuy->setVisible(m_totalBuyMode);
}

void StockUpdateDialogPanel::hideEvent(QHideEvent* event)
{
    // A minimised window hides its widgets too; only the page hiding the panel ends a showing.
    if (!event->spontaneous())
        m_hiddenSinceShown = true;
    QFrame::hideEvent(event);
}

void StockUpdateDialogPanel::showEvent(QShowEvent* event)
{
    if (!event->spontaneous() && m_hiddenSinceShown) {
        m_hiddenSinceShown = false;
        // A new showing starts empty: a quantity typed for a line already added (or abandoned) must not be
        // added to by the next digits typed.
        reset();
    }
    QFrame::showEvent(event);
}

bool StockUpdateDialogPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release counts as a click here; every other event goes on to QFrame.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_modeLabel) {
            showBuyPriceInfoDialog();
            // Consumed, so this click only opens the explanation and does not also toggle the
            // mode.
            return true;
        }
        if (watched == m_modeRow) {
            toggleMode();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void StockUpdateDialogPanel::showError(const QString& message)
{
    auto* dialog = MessageDialog::inform(window(), QStringLiteral("Invalid Input"), message);
    // The dialog can finish after the Qty field is gone; the QPointer keeps the focus call from
    // touching a deleted widget, and the `this` context drops the connection with the panel.
    QPointer<QLineEdit> qty(m_qty);
    connect(dialog, &QDialog::finished, this, [qty] {
        if (qty)
            qty->setFocus();
    });
}

void StockUpdateDialogPanel::setBusy(bool busy)
{
    m_busy = busy;
    // Disabling Add is a second guard beside m_busy: a busy panel neither accepts clicks nor shows
    // its text.
    m_add->setEnabled(!busy);
    m_add->setText(busy ? QString() : m_params.buttonText);
    m_addBusy->setVisible(busy);
}

QCoro::Task<> StockUpdateDialogPanel::handlePerform()
{
    // A submit arriving while the previous line is still being handed over is ignored.
    if (m_busy)
        co_return;
    const QString qtyText = m_qty->text().trimmed();
    const QString mrpText = m_mrp->text().trimmed();
    const QString totalText = m_totalBuy->text().trimmed();
    // An unreadable current DPR counts as 0, so any positive MRP then passes the
    // lower-than-current check; with current "50", MRP "45" is refused and "50" accepted.
    const double current = readNumber(m_params.currentDpr.trimmed()).value_or(0);
    const double mrp = readNumber(mrpText).value_or(0);
    // A non-empty quantity that does not parse becomes 0 and is refused as "Qty must be greater
    // than 0."
    const double qty = readNumber(qtyText).value_or(0);
    // An empty total stays distinct from an unreadable one; both are refused in total-buy mode,
    // but with different messages.
    const std::optional<double> total = totalText.isEmpty() ? std::nullopt : readNumber(totalText);

    QString refusal;
    // The checks run in this order and only the first failure is shown, so a missing quantity is
    // reported before any MRP problem.
    if (qtyText.isEmpty())
        refusal = QStringLiteral("Please enter qty.");
    else if (!(qty > 0))
        refusal = QStringLiteral("Qty must be greater than 0.");
    else if (!(Amounts::cleanSale(qty) > 0)) // stock is kept to three decimals: 0.0004 would move nothing
        refusal = SaleNumbers::roundsToZero(QStringLiteral("Qty"));
    else if (mrpText.isEmpty())
        refusal = QStringLiteral("Please enter MRP.");
    else if (!(mrp > 0))
        refusal = QStringLiteral("MRP must be greater than 0.");
    else if (mrp < current)
        refusal = QStringLiteral("MRP cannot be lower than current DPR/MRP.");
    else if (m_totalBuyMode && totalText.isEmpty())
        refusal = QStringLiteral("Please enter total buy price.");
    else if (m_totalBuyMode && !(total && *total > 0))
        refusal = QStringLiteral("Total buy price must be greater than 0.");
    if (!refusal.isEmpty()) {
        showError(refusal);
        co_return;
    }

    setBusy(true);
    QPointer<StockUpdateDialogPanel> self(this);
    // The mode handed over is the one the checks above used.
    const bool mode = m_totalBuyMode;
    // Computed before the await: g++ 12 mishandles a conditional's temporary inside a co_await expression.
    const QString handedTotal = mode ? totalText : QStringLiteral("0");
    // A copy of the callback: setParams during the await may replace m_params, and the call in
    // progress must not lose its function object.
    auto perform = m_params.onPerform;
    try {
        if (perform)
            co_await perform(qtyText, mrpText, handedTotal, mode);
    } catch (...) {
        // On failure the busy state is cleared if the panel still exists, and the exception goes
        // on to the click handler.
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
}

QDialog* StockUpdateDialogPanel::showBuyPriceInfoDialog()
{
    // Parented to the window and deleted on close; open() shows it window-modal and returns at
    // once, so the caller is not blocked.
    auto* dialog = new BuyPriceInfoDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QString BuyPriceInfoDialog::englishTitle()
{
    return QStringLiteral("What does this mean?");
}

QString BuyPriceInfoDialog::englishText()
{
    return QStringLiteral(
        "Have a buy price for each item means:\n\nIf this option is enabled, you will enter the total buy price for "
        "each item separately.\n\nExample:\n\nItem 1\nQty: 10\nTotal buy: 50\nUnit buy: 5\nMRP: 7\nMargin: "
        "28.57%\n\nItem 2\nQty: 15\nTotal buy: 90\nUnit buy: 6\nMRP: 9\nMargin: 33.33%\n\nEach item can have a "
        "different margin.\n\n---\n\nIf you do not use this option, the app will calculate estimated buy price from "
        "total invoice.\n\nExample:\nTotal buy: 140\nTotal MRP: 205\nMargin: 31.71%\n\nAll items will follow the "
        "same margin pattern.\n\n---\n\nImportant:\n\nUsing estimated buy price does NOT affect total profit or "
        "loss.\n\nIt only means item-wise buy differences are not shown separately.\n\nTotal profit/loss stays the "
        "same,\nbut item profit becomes average.\n");
}

QString BuyPriceInfoDialog::banglaTitle()
{
    return QStringLiteral("এর অর্থ কী?");
}

QString BuyPriceInfoDialog::banglaText()
{
    return QStringLiteral(
        "“Have a buy price for each item” এর অর্থ:\n\nএই option চালু থাকলে, আপনি প্রতিটি item-এর total buy price "
        "আলাদাভাবে লিখবেন।\n\nউদাহরণ:\n\nItem 1\nQty: 10\nTotal buy: 50\nUnit buy: 5\nMRP: 7\nMargin: 28.57%\n\n"
        "Item 2\nQty: 15\nTotal buy: 90\nUnit buy: 6\nMRP: 9\nMargin: 33.33%\n\nপ্রতিটি item-এর margin আলাদা হতে "
        "পারে।\n\n---\n\nএই option ব্যবহার না করলে, app পুরো invoice থেকে estimated buy price হিসাব করবে।\n\n"
        "উদাহরণ:\nTotal buy: 140\nTotal MRP: 205\nMargin: 31.71%\n\nসব item একই margin pattern মেনে চলবে।\n\n---\n\n"
        "গুরুত্বপূর্ণ:\n\nEstimated buy price ব্যবহার করলে মোট profit/loss-এ কোনো প্রভাব পড়ে না।\n\nএর মানে শুধু "
        "item অনুযায়ী buy price-এর পার্থক্য আলাদাভাবে দেখানো হয় না।\n\nমোট profit/loss একই থাকে,\nকিন্তু item "
        "profit গড় (average) হয়ে যায়।\n");
}

BuyPriceInfoDialog::BuyPriceInfoDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("buyPriceInfoDialog"));
    setModal(true);
    setMinimumSize(340, 420);
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("buyPriceInfoTitle"));
    AppTheme::setRole(m_title, AppTheme::Role::pageHeading);
    layout->addWidget(m_title);
    m_text = new QTextEdit;
    m_text->setObjectName(QStringLiteral("buyPriceInfoText"));
    m_text->setReadOnly(true);
    layout->addWidget(m_text, 1);
    auto* row = new QHBoxLayout;
    auto* english = new QPushButton(QStringLiteral("English"));
    english->setObjectName(QStringLiteral("buyPriceInfoEnglish"));
    auto* bangla = new QPushButton(QStringLiteral("Bangla"));
    bangla->setObjectName(QStringLiteral("buyPriceInfoBangla"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("buyPriceInfoClose"));
    row->addWidget(english);
    row->addWidget(bangla);
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    connect(english, &QPushButton::clicked, this, [this] { showLanguage(false); });
    connect(bangla, &QPushButton::clicked, this, [this] { showLanguage(true); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog always opens in English; the Bangla button switches title and text together.
    showLanguage(false);
}

void BuyPriceInfoDialog::showLanguage(bool bangla)
{
    // m_bangla records the language for isBangla; the window title, the heading and the body are
    // switched in one step so they never disagree.
    m_bangla = bangla;
    setWindowTitle(bangla ? banglaTitle() : englishTitle());
    m_title->setText(bangla ? banglaTitle() : englishTitle());
    m_text->setPlainText(bangla ? banglaText() : englishText());
}
