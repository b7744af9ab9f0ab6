/*
 * Builds the block under the stock transfer list and lets the page fill it: two totals labels, the
 * Transfer For field with its hidden error caption, a payment button that holds the method, payer,
 * split text, split total and a wallet icon, the save button, and a hidden note about an
 * unfinished transfer. The page pushes state in through setTotals, setTransferFor,
 * setTransferForError, showPayment, setSaveBusy and setPendingShown, and learns of presses through
 * the paymentClicked and saveClicked signals. Both icons are SVG text rendered to pixmaps while
 * the widget is built.
 */
#include "views/purchases/transfer_totals_part.h"

#include "shared/amounts.h"
#include "ui/app_theme.h"
#include "ui/common/wrap_label.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A wallet, and two arrows passing each other: drawn here so they show on every platform.
const char kWalletSvg[]
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="#1565c0" d="M3 6.5A2.5 2.5 0 0 1 5.5 4H18v3h1.5A1.5 1.5 0 0 1 21 8.5v10a1.5 1.5 0 0 1-1.5 1.5h-14A2.5 2.5 0 0 1 3 17.5z"/><rect x="14" y="11" width="7" height="4" rx="1" fill="#90caf9"/><circle cx="16.5" cy="13" r="0.9" fill="#1565c0"/></svg>)";
// Rendered at 20 px as the icon of the Save Transfer button.
const char kTransferSvg[]
    = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill="none" stroke="#ffffff" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round" d="M4 8h14M14 4l4 4-4 4M20 16H6M10 12l-4 4 4 4"/></svg>)";

// Renders one SVG onto a square pixmap of size by size pixels; with a painter and no target
// rectangle the renderer fills the whole pixmap, so the same 24-unit source gives the 22 px wallet
// and the 20 px arrows.
QPixmap svgPixmap(const char* svg, int size)
{
    QSvgRenderer renderer { QByteArray(svg) };
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared first; otherwise the icon's blank
    // parts would show leftover pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

} // namespace

TransferTotalsPart::TransferTotalsPart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("transferBottomFields"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 6, 0, 0);
    col->setSpacing(6);

    auto* totals = new QHBoxLayout;
    m_totalBuyLabel = new QLabel;
    m_totalBuyLabel->setObjectName(QStringLiteral("transferTotalBuy"));
    AppTheme::setRole(m_totalBuyLabel, AppTheme::Role::semiStrong);
    m_totalMrpLabel = new QLabel;
    m_totalMrpLabel->setObjectName(QStringLiteral("transferTotalMrp"));
    AppTheme::setRole(m_totalMrpLabel, AppTheme::Role::semiStrong);
    m_totalMrpLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals->addWidget(m_totalBuyLabel);
    totals->addStretch(1);
    totals->addWidget(m_totalMrpLabel);
    col->addLayout(totals);

    auto* forLabel = new QLabel(QStringLiteral("Transfer For"));
    AppTheme::setRole(forLabel, AppTheme::Role::fieldCaption);
    col->addWidget(forLabel);
    m_transferFor = new QLineEdit;
    m_transferFor->setObjectName(QStringLiteral("transferForInput"));
    m_transferFor->setPlaceholderText(QStringLiteral("Branch-2 / Self Use / Box to pcs"));
    m_transferFor->setMinimumHeight(32);
    col->addWidget(m_transferFor);
    m_transferForErrorLabel = new QLabel(QStringLiteral("Please enter transfer destination."));
    m_transferForErrorLabel->setObjectName(QStringLiteral("transferForError"));
    AppTheme::setRole(m_transferForErrorLabel, AppTheme::Role::errorCaption);
    // Hidden until setTransferForError(true), which also gives the field its error look.
    m_transferForErrorLabel->hide();
    col->addWidget(m_transferForErrorLabel);

    // The payment box is a button with a layout of labels inside it, so its whole area is one
    // press target that emits paymentClicked.
    m_payBox = new QPushButton;
    m_payBox->setObjectName(QStringLiteral("transferPaymentBox"));
    m_payBox->setMinimumHeight(40);
    m_payBox->setCursor(Qt::PointingHandCursor);
    auto* payRow = new QHBoxLayout(m_payBox);
    payRow->setContentsMargins(10, 4, 10, 4);
    auto* method = new QLabel(QStringLiteral("Method:"));
    AppTheme::setRole(method, AppTheme::Role::quietText);
    auto* paidBy = new QLabel(QStringLiteral("Paid by:"));
    AppTheme::setRole(paidBy, AppTheme::Role::quietText);
    // A split over long-named methods ends in an ellipsis within the box, with the whole split as the tooltip;
    // a press on it still reaches the box, as a label leaves presses to what holds it.
    m_payLabel = new WrapLabel(QString(), 1);
    m_payLabel->setObjectName(QStringLiteral("transferMethodLabel"));
    m_payTotal = new QLabel;
    m_payTotal->setObjectName(QStringLiteral("transferMethodTotal"));
    // Bold once here: a colour change then never changes a label's width.
    QFont bold = m_payLabel->font();
    bold.setBold(true);
    m_payLabel->setFont(bold);
    m_payTotal->setFont(bold);
    auto* wallet = new QLabel;
    wallet->setObjectName(QStringLiteral("transferWalletIcon"));
    wallet->setPixmap(svgPixmap(kWalletSvg, 22));
    // These labels let mouse events fall through to the box, so a press on the words or the icon
    // still counts as a press on the box.
    for (QLabel* l : { method, paidBy, m_payTotal, wallet })
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    payRow->addWidget(method);
    payRow->addWidget(paidBy);
    // Stretch 1 gives the split label all spare width, which pushes the total and the wallet to
    // the right edge.
    payRow->addWidget(m_payLabel, 1);
    payRow->addWidget(m_payTotal);
    payRow->addWidget(wallet);
    connect(m_payBox, &QPushButton::clicked, this, &TransferTotalsPart::paymentClicked);
    col->addWidget(m_payBox);

    m_saveButton = new QPushButton(QStringLiteral("Save Transfer"));
    m_saveButton->setObjectName(QStringLiteral("transferSaveButton"));
    m_saveButton->setIcon(QIcon(svgPixmap(kTransferSvg, 20)));
    m_saveButton->setMinimumHeight(36);
    AppTheme::setRole(m_saveButton, AppTheme::Role::saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &TransferTotalsPart::saveClicked);
    col->addWidget(m_saveButton);

    m_pendingNote = new QLabel(QStringLiteral("This transfer was sent and did not finish. Press \"Save Transfer\" "
                                              "to finish it."));
    m_pendingNote->setObjectName(QStringLiteral("transferPendingNote"));
    m_pendingNote->setWordWrap(true);
    AppTheme::setRole(m_pendingNote, AppTheme::Role::errorText);
    // Hidden until setPendingShown(true); pendingText reads back this fixed wording.
    m_pendingNote->hide();
    col->addWidget(m_pendingNote);
}

// The caller formats both amounts; only the captions are added here.
void TransferTotalsPart::setTotals(const QString& totalBuyText, const QString& totalMrpText)
{
    m_totalBuyLabel->setText(QStringLiteral("Total Buy Price : ") + totalBuyText);
    m_totalMrpLabel->setText(QStringLiteral("Total MRP: ") + totalMrpText);
}

QString TransferTotalsPart::transferFor() const
{
    return m_transferFor->text();
}

void TransferTotalsPart::setTransferFor(const QString& text)
{
    m_transferFor->setText(text);
}

// The flag is kept so hasTransferForError can report it; the caption's visibility and the field's
// look follow the same value.
void TransferTotalsPart::setTransferForError(bool error)
{
    m_transferForError = error;
    m_transferForErrorLabel->setVisible(error);
    AppTheme::setFieldError(m_transferFor, error);
}

// Sums the split's amounts and cleans the sum with Amounts::cleanSale. The box is marked when
// there is an amount and that sum differs from totalBuy by more than 1e-9. Example: a split of 300
// and 200 against a total buy of 500 leaves the box unmarked with the total in gain text; against
// 550 the label and the total switch to error text.
void TransferTotalsPart::showPayment(const PaymentSplit& split, const QString& methodLabel, bool noAmount,
                                     double totalBuy)
{
    double splitTotal = 0;
    for (const auto& [key, amount] : split)
        splitTotal += amount;
    splitTotal = Amounts::cleanSale(splitTotal);
    // With noAmount the box is not marked, whatever the split holds.
    const bool marked = !noAmount && std::abs(splitTotal - totalBuy) > 1e-9;
    m_payLabel->setText(noAmount ? QStringLiteral("Not Paid") : methodLabel);
    // An empty split hides the total instead of showing zero.
    m_payTotal->setText(split.isEmpty() ? QString() : Amounts::inputEcho(splitTotal));
    m_payTotal->setVisible(!split.isEmpty());
    AppTheme::setRole(m_payLabel, marked ? AppTheme::Role::errorText : AppTheme::Role::infoText);
    AppTheme::setRole(m_payTotal, marked ? AppTheme::Role::errorText : AppTheme::Role::gainText);
    m_payBox->setProperty("marked", marked);
    AppTheme::setRole(m_payBox, AppTheme::Role::pickerButton);
}

// A disabled button emits no clicked, so no second saveClicked can come while a save runs.
void TransferTotalsPart::setSaveBusy(bool busy)
{
    m_saveButton->setEnabled(!busy);
}

void TransferTotalsPart::setPendingShown(bool shown)
{
    m_pendingNote->setVisible(shown);
}

QString TransferTotalsPart::pendingText() const
{
    return m_pendingNote->text();
}
