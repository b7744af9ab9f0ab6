#include "views/widgets/memo_blank_panel.h"

#include "backend/supabase_client.h"
#include "counter/checkout_pipeline.h"
#include "counter/checkout_rules.h"
#include "counter/customer_due_lookup.h"
#include "counter/memo_draft_fields.h"
#include "counter/memo_lines.h"
#include "counter/memo_number.h"
#include "counter/memo_price.h"
#include "counter/sale_entry.h"
#include "counter/shop_texts.h"
#include "counter/supabase_counter_backend.h"
#include "db/memo_db.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/sqlite_db.h"
#include "services/corvanta_print_service.h"
#include "utils/amounts.h"
#include "utils/failure_text.h"
#include "utils/memo_notifier.h"
#include "utils/memo_running_mode.h"
#include "utils/memo_save_lock.h"
#include "views/widgets/mobile_tooltip_bubble.h"
#include "views/widgets/payment_method_dialog.h"
#include "views/widgets/shop_text_dialog.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

double clean(double v)
{
    return Amounts::cleanSale(v);
}

QLabel* label(const QString& text, const QString& name = {}, const QString& style = {})
{
    auto* l = new QLabel(text);
    if (!name.isEmpty())
        l->setObjectName(name);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #cfd8dc;"));
    return line;
}

QString withoutFirstException(QString text)
{
    const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

/// The failure being handled as the cashier sees it: the backend's or the printer's own words, without the first
/// "Exception: ". Call it inside a catch block.
QString shownError()
{
    return withoutFirstException(FailureText::of(std::current_exception()));
}

/// A one-line label that cuts its text with an ellipsis to whatever width the layout gives it.
class ElidingLabel : public QLabel
{
public:
    explicit ElidingLabel(const QString& text)
        : QLabel(text)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(20);
    }
    QSize sizeHint() const override { return { 20, fontMetrics().height() + 2 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    /// The text as drawn.
    QString shownText() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownText());
    }
};

/// A save that ended without an answer (time limit, dropped connection) must not read like a refusal the
/// cashier can ignore: the sale is not stored and is back on the memo.
QString saveFailureText()
{
    try {
        throw;
    } catch (const backend::BackendError& e) {
        if (e.isNetworkError())
            return MemoBlankPanel::notSavedText(e.message());
    } catch (...) {
    }
    return shownError();
}

const QString kInputStyle
    = QStringLiteral("QLineEdit { border: 1px solid #9e9e9e; border-radius: 4px; padding: 2px 4px; "
                     "background: white; }");

} // namespace

MemoBlankPanel::MemoBlankPanel(std::function<void()> focusSearch, QWidget* parent)
    : QFrame(parent)
    , m_focusSearch(std::move(focusSearch))
    , m_memo(new OpenMemo(this))
{
    setObjectName(QStringLiteral("memoBlankPanel"));
    setFixedWidth(kWidth);
    m_memo->setMemoDateTime(Clock::currentDateTime());
    build();

    // _loadLocal: the staff user of this computer.
    m_memo->setUserName(Preferences::instance().stringOr(QStringLiteral("username")));
    connect(m_memo, &OpenMemo::changed, this, &MemoBlankPanel::showMemo);
    connect(&MemoNotifier::refresh(), &MemoNotifier::notified, this, [this] { loadMemo(); });

    loadMemoId();
    loadMemo();
    loadMemoDraftFields();
    loadPaymentMethods();
    loadShopCondition();
}

MemoBlankPanel::~MemoBlankPanel()
{
    if (m_counterChannel && backend::hasSupabase())
        supabase().removeChannel(m_counterChannel);
    removeDiscountOverlay();
    hideMobileOverlay();
}

// ---------------------------------------------------------------- layout

void MemoBlankPanel::build()
{
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("#memoBlankPanel { border: 2px solid #455a64; background: #fafafa; }"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    root->addWidget(buildHeader());
    root->addWidget(divider());
    root->addWidget(buildLineSection(), 1);
    root->addWidget(divider());
    root->addWidget(buildPriceSection());
    root->addWidget(divider());
    root->addWidget(buildConditionBlock());
    root->addWidget(buildButtons());

    m_bubbleTimer = new QTimer(this);
    m_bubbleTimer->setSingleShot(true);
    m_bubbleTimer->setInterval(2000);
    connect(m_bubbleTimer, &QTimer::timeout, this, &MemoBlankPanel::hideMobileOverlay);
    m_snack = new QLabel(this);
    m_snack->setObjectName(QStringLiteral("memoSnackBar"));
    m_snack->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 8px 14px; border-radius: 4px;"));
    m_snack->hide();
    m_snackTimer = new QTimer(this);
    m_snackTimer->setSingleShot(true);
    connect(m_snackTimer, &QTimer::timeout, m_snack, &QWidget::hide);
    m_overlayTimer = new QTimer(this);
    m_overlayTimer->setSingleShot(true);
    m_overlayTimer->setInterval(1000);
    connect(m_overlayTimer, &QTimer::timeout, this, &MemoBlankPanel::removeDiscountOverlay);

    refreshHeader();
    refreshConditionBlock();
    rebuildLines();
    refreshPrice();
}

QWidget* MemoBlankPanel::buildHeader()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    m_shopFoldHint = label(QStringLiteral("Click arrow to show shop info  \u25BC"), QStringLiteral("shopInfoToggle"),
                           QStringLiteral("color: #757575;"));
    m_shopFoldHint->setAlignment(Qt::AlignCenter);
    m_shopFoldHint->setCursor(Qt::PointingHandCursor);
    m_shopFoldHint->installEventFilter(this);
    v->addWidget(m_shopFoldHint);

    m_shopUnfolded = new QWidget;
    auto* u = new QVBoxLayout(m_shopUnfolded);
    u->setContentsMargins(0, 0, 0, 0);
    u->setSpacing(2);
    auto* infoRow = new QHBoxLayout;
    m_shopInfoLabel = label(QString(), QStringLiteral("shopInfoText"), QStringLiteral("font-weight: bold;"));
    m_shopInfoLabel->setAlignment(Qt::AlignCenter);
    m_shopInfoLabel->setWordWrap(true);
    m_shopInfoLabel->setCursor(Qt::PointingHandCursor);
    m_shopInfoLabel->installEventFilter(this);
    auto* fold = new QPushButton(QStringLiteral("\u25B2"));
    fold->setObjectName(QStringLiteral("shopInfoFold"));
    fold->setFlat(true);
    fold->setFixedWidth(24);
    connect(fold, &QPushButton::clicked, this, [this] {
        m_shopInfoShown = false;
        refreshHeader();
    });
    infoRow->addWidget(m_shopInfoLabel, 1);
    infoRow->addWidget(fold, 0, Qt::AlignTop);
    u->addLayout(infoRow);
    m_memoIdLabel = label(QString(), QStringLiteral("memoIdLabel"));
    m_dateTimeLabel = label(QString(), QStringLiteral("memoDateTimeLabel"));
    u->addWidget(m_memoIdLabel);
    u->addWidget(m_dateTimeLabel);
    v->addWidget(m_shopUnfolded);
    return box;
}

QWidget* MemoBlankPanel::buildLineSection()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    m_lineHeader = new QWidget;
    m_lineHeader->setObjectName(QStringLiteral("memoLineHeader"));
    new QHBoxLayout(m_lineHeader);
    m_lineHeader->layout()->setContentsMargins(4, 0, 4, 0);
    v->addWidget(m_lineHeader);
    v->addWidget(divider());
    m_lineScroll = new QScrollArea;
    m_lineScroll->setObjectName(QStringLiteral("memoLineList"));
    m_lineScroll->setWidgetResizable(true);
    m_lineScroll->setFrameShape(QFrame::NoFrame);
    m_lineScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lineContainer = new QWidget;
    m_lineLayout = new QVBoxLayout(m_lineContainer);
    m_lineLayout->setContentsMargins(0, 0, 0, 0);
    m_lineLayout->setSpacing(0);
    m_lineScroll->setWidget(m_lineContainer);
    v->addWidget(m_lineScroll, 1);
    m_noItems
        = label(QStringLiteral("No memo items"), QStringLiteral("noMemoItems"), QStringLiteral("color: #9e9e9e;"));
    m_noItems->setAlignment(Qt::AlignCenter);
    v->addWidget(m_noItems, 1);
    return box;
}

QWidget* MemoBlankPanel::buildPriceSection()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);

    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(label(QStringLiteral("Customer Info:"), {}, QStringLiteral("font-weight: bold;")));
    m_customerNameCtrl = new QLineEdit;
    m_customerNameCtrl->setObjectName(QStringLiteral("customerNameInput"));
    m_customerNameCtrl->setPlaceholderText(QStringLiteral("Name"));
    m_customerNameCtrl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z ]*")), m_customerNameCtrl));
    m_customerNameCtrl->setStyleSheet(kInputStyle);
    connect(m_customerNameCtrl, &QLineEdit::textChanged, m_memo, &OpenMemo::setCustomerName);
    left->addWidget(m_customerNameCtrl);
    m_customerMobileCtrl = new QLineEdit;
    m_customerMobileCtrl->setObjectName(QStringLiteral("customerMobileInput"));
    m_customerMobileCtrl->setPlaceholderText(QStringLiteral("Mobile"));
    m_customerMobileCtrl->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_customerMobileCtrl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+\\-\\s]*")), m_customerMobileCtrl));
    connect(m_customerMobileCtrl, &QLineEdit::textEdited, this, &MemoBlankPanel::onMobileEdited);
    connect(m_customerMobileCtrl, &QLineEdit::textChanged, this, [this](const QString& text) {
        restyleMobile();
        m_memo->setCustomerMobile(text);
    });
    left->addWidget(m_customerMobileCtrl);
    left->addWidget(label(QStringLiteral("Discount:"), {}, QStringLiteral("font-weight: bold;")));
    m_discountCtrl = new QLineEdit(QStringLiteral("0"));
    m_discountCtrl->setObjectName(QStringLiteral("discountInput"));
    m_discountCtrl->setPlaceholderText(QStringLiteral("Discount"));
    m_discountCtrl->setMinimumWidth(60);
    m_discountCtrl->setMaximumWidth(90);
    m_discountCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_discountCtrl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*\\.?\\d{0,3}")), m_discountCtrl));
    m_discountCtrl->setStyleSheet(kInputStyle);
    m_discountCtrl->installEventFilter(this);
    connect(m_discountCtrl, &QLineEdit::textEdited, this, &MemoBlankPanel::onDiscountEdited);
    left->addWidget(m_discountCtrl);
    m_percentLabel = new QLabel(m_discountCtrl);
    m_percentLabel->setObjectName(QStringLiteral("discountPercentText"));
    m_percentLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_percentLabel->setStyleSheet(
        QStringLiteral("background: #e3f2fd; color: #1565c0; font-size: 9px; border-radius: 3px; padding: 0 2px;"));
    m_percentLabel->hide();
    left->addStretch(1);

    auto* sep = new QFrame;
    sep->setFrameShape(QFrame::VLine);
    sep->setStyleSheet(QStringLiteral("color: #cfd8dc;"));

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    const auto row = [&](const QString& text, const QString& name, QLabel** value, bool big) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        const QString style = big ? QStringLiteral("font-size: 14px; font-weight: bold;") : QString();
        h->addWidget(label(text, {}, style));
        *value = label(QString(), name, style);
        (*value)->setMinimumWidth(70);
        (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(*value);
        right->addWidget(w);
        return w;
    };
    row(QStringLiteral("Sub Total:"), QStringLiteral("subTotalValue"), &m_subTotalValue, true);
    m_discountRow = row(QStringLiteral("Discount:"), QStringLiteral("discountValue"), &m_discountValue, false);
    m_prevDueRow = row(QStringLiteral("Prev. Due:"), QStringLiteral("prevDueValue"), &m_prevDueValue, false);
    row(QStringLiteral("Payable:"), QStringLiteral("payableValue"), &m_payableValue, true);
    {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        h->addWidget(label(QStringLiteral("Paid:")));
        m_paidCtrl = new QLineEdit;
        m_paidCtrl->setObjectName(QStringLiteral("paidInput"));
        m_paidCtrl->setAlignment(Qt::AlignRight);
        m_paidCtrl->setFixedHeight(22);
        m_paidCtrl->setMinimumWidth(30);
        m_paidCtrl->setMaximumWidth(90);
        m_paidCtrl->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_paidCtrl->setStyleSheet(kInputStyle);
        m_paidCtrl->installEventFilter(this);
        connect(m_paidCtrl, &QLineEdit::textEdited, this, &MemoBlankPanel::onPaidEdited);
        h->addWidget(m_paidCtrl);
        right->addWidget(w);
    }
    row(QStringLiteral("Due:"), QStringLiteral("dueValue"), &m_dueValue, false);
    right->addStretch(1);

    columns->addLayout(left, 1);
    columns->addWidget(sep);
    columns->addLayout(right, 2);
    v->addLayout(columns);

    m_profitLabel = label(QString(), QStringLiteral("profitLabel"), QStringLiteral("color: #616161;"));
    v->addWidget(m_profitLabel);
    m_methodRow = new QPushButton;
    m_methodRow->setObjectName(QStringLiteral("methodRow"));
    m_methodRow->setFlat(true);
    m_methodRow->setCursor(Qt::PointingHandCursor);
    m_methodRow->setStyleSheet(QStringLiteral("text-align: left; padding: 2px;"));
    connect(m_methodRow, &QPushButton::clicked, this, &MemoBlankPanel::showPaymentMethodDialog);
    v->addWidget(m_methodRow);
    return box;
}

QWidget* MemoBlankPanel::buildConditionBlock()
{
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    m_conditionFoldHint = label(QStringLiteral("Click arrow to show condition  \u25BC"),
                                QStringLiteral("conditionToggle"), QStringLiteral("color: #757575;"));
    m_conditionFoldHint->setAlignment(Qt::AlignCenter);
    m_conditionFoldHint->setCursor(Qt::PointingHandCursor);
    m_conditionFoldHint->installEventFilter(this);
    v->addWidget(m_conditionFoldHint);
    m_conditionUnfolded = new QWidget;
    auto* h = new QHBoxLayout(m_conditionUnfolded);
    h->setContentsMargins(0, 0, 0, 0);
    m_conditionLabel = label(QString(), QStringLiteral("conditionText"));
    m_conditionLabel->setWordWrap(true);
    m_conditionLabel->setCursor(Qt::PointingHandCursor);
    m_conditionLabel->installEventFilter(this);
    auto* fold = new QPushButton(QStringLiteral("\u25B2"));
    fold->setObjectName(QStringLiteral("conditionFold"));
    fold->setFlat(true);
    fold->setFixedWidth(24);
    connect(fold, &QPushButton::clicked, this, [this] {
        m_conditionShown = false;
        refreshConditionBlock();
    });
    h->addWidget(m_conditionLabel, 1);
    h->addWidget(fold, 0, Qt::AlignTop);
    v->addWidget(m_conditionUnfolded);
    return box;
}

QWidget* MemoBlankPanel::buildButtons()
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(36);
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addStretch(1);
    const auto button = [&](const QString& text, const QString& name, const QString& color) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        b->setFixedHeight(28);
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 12px; border: none; "
                                        "border-radius: 4px; padding: 0 10px; } QPushButton:disabled { background: "
                                        "#b0bec5; }")
                             .arg(color));
        h->addWidget(b);
        return b;
    };
    m_saveNew = button(QStringLiteral("Save && New"), QStringLiteral("saveNewButton"), QStringLiteral("#2e7d32"));
    m_print = button(QStringLiteral("Print"), QStringLiteral("printButton"), QStringLiteral("#1565c0"));
    m_printSettings
        = button(QStringLiteral("Print Settings"), QStringLiteral("printSettingsButton"), QStringLiteral("#546e7a"));
    h->addStretch(1);
    connect(m_saveNew, &QPushButton::clicked, this, [this] { handleSaveAndNew(); });
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (!m_printing && !m_saving)
            handlePrint();
    });
    connect(m_printSettings, &QPushButton::clicked, this, [this] { handlePrintSettings(); });
    connect(&MemoSaveLock::instance(), &MemoSaveLock::changed, this, &MemoBlankPanel::refreshButtons);
    scroll->setWidget(row);
    return scroll;
}

void MemoBlankPanel::refreshHeader()
{
    m_shopFoldHint->setVisible(!m_shopInfoShown);
    m_shopUnfolded->setVisible(m_shopInfoShown);
    m_shopInfoLabel->setText(m_memo->shopInfo());
    m_memoIdLabel->setText(QStringLiteral("Cash Memo ID: ") + m_memo->memoNumberText());
    m_dateTimeLabel->setText(
        QStringLiteral("Date & Time: ")
        + QLocale(QLocale::English).toString(m_memo->memoDateTime(), QStringLiteral("dd-MM-yy hh:mm AP")));
}

void MemoBlankPanel::refreshConditionBlock()
{
    m_conditionFoldHint->setVisible(!m_conditionShown);
    m_conditionUnfolded->setVisible(m_conditionShown);
    m_conditionLabel->setText(m_memo->condition());
}

// ---------------------------------------------------------------- lines

int MemoBlankPanel::measureTextWidth(const QString& text)
{
    QFont f = QApplication::font();
    f.setPixelSize(13);
    f.setWeight(QFont::Normal);
    return QFontMetrics(f).horizontalAdvance(text);
}

QList<int> MemoBlankPanel::calculateColumnWidths() const
{
    int qty = measureTextWidth(QStringLiteral("Qty"));
    int up = measureTextWidth(QStringLiteral("U.P"));
    int tp = measureTextWidth(QStringLiteral("T.P"));
    for (const auto& line : m_memo->lines()) {
        qty = std::max(qty, measureTextWidth(line.qtyText()));
        up = std::max(up, measureTextWidth(QString::number(line.unitPrice, 'f', 2)));
        tp = std::max(tp, measureTextWidth(QString::number(line.totalPrice, 'f', 2)));
    }
    return { qty + 10, up + 10, tp + 10 };
}

QMap<QString, double> MemoBlankPanel::getRawColumnPixelWidth() const
{
    const QList<int> w = calculateColumnWidths();
    return { { QStringLiteral("qty"), double(w.at(0)) },
             { QStringLiteral("up"), double(w.at(1)) },
             { QStringLiteral("tp"), double(w.at(2)) } };
}

void MemoBlankPanel::rebuildLines()
{
    const QList<int> widths = calculateColumnWidths();
    // header row
    auto* hl = static_cast<QHBoxLayout*>(m_lineHeader->layout());
    while (auto* item = hl->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString bold = QStringLiteral("font-weight: bold; font-size: 13px;");
    hl->addWidget(label(QStringLiteral("Product Name"), {}, bold), 1);
    const QStringList heads { QStringLiteral("Qty"), QStringLiteral("U.P"), QStringLiteral("T.P") };
    for (int i = 0; i < 3; ++i) {
        auto* l = label(heads.at(i), {}, bold);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFixedWidth(widths.at(i));
        hl->addWidget(l);
    }

    const int scrollPos = m_lineScroll->verticalScrollBar()->value();
    while (auto* item = m_lineLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& line : m_memo->lines())
        m_lineLayout->addWidget(buildMemoItem(line, widths));
    m_lineLayout->addStretch(1);
    m_noItems->setVisible(!m_memo->hasLines());
    m_lineScroll->setVisible(m_memo->hasLines());
    m_lineScroll->verticalScrollBar()->setValue(scrollPos);
}

QWidget* MemoBlankPanel::buildMemoItem(const MemoLine& line, const QList<int>& widths)
{
    const QString id = line.historyId;
    if (!m_qtyTexts.contains(id)) {
        m_qtyTexts.insert(id, line.qtyText());
        m_chargeTexts.insert(id, line.chargedText());
    }
    const bool open = m_selectedLine == id;
    auto* item = new QFrame;
    item->setObjectName(QStringLiteral("memoLine"));
    item->setProperty("historyId", id);
    item->setStyleSheet(open ? QStringLiteral("#memoLine { background: #e3f2fd; border-bottom: 1px solid #eceff1; }")
                             : QStringLiteral("#memoLine { border-bottom: 1px solid #eceff1; }"));
    auto* v = new QVBoxLayout(item);
    v->setContentsMargins(4, 3, 4, 3);
    v->setSpacing(2);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("memoLineRow"));
    row->setProperty("historyId", id);
    row->setCursor(Qt::PointingHandCursor);
    row->installEventFilter(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // One line, cut with an ellipsis to the width the number columns leave; the whole name is the tooltip.
    const QString fullName = line.name;
    auto* name = new ElidingLabel(fullName);
    name->setObjectName(QStringLiteral("lineName"));
    name->setStyleSheet(QStringLiteral("font-size: 13px;"));
    name->setToolTip(fullName);
    h->addWidget(name, 1);
    const QStringList numbers { line.qtyText(), QString::number(clean(line.unitPrice), 'f', 2),
                                QString::number(line.totalPrice, 'f', 2) };
    const QStringList names { QStringLiteral("lineQty"), QStringLiteral("lineUp"), QStringLiteral("lineTp") };
    for (int i = 0; i < 3; ++i) {
        auto* l = label(numbers.at(i), names.at(i), QStringLiteral("font-size: 13px;"));
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        l->setFixedWidth(widths.at(i));
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(l);
    }
    v->addWidget(row);
    if (!open)
        return item;

    auto* editor = new QWidget;
    auto* e = new QHBoxLayout(editor);
    e->setContentsMargins(0, 0, 0, 0);
    auto* bin = new QPushButton(QStringLiteral("\U0001F5D1"));
    bin->setObjectName(QStringLiteral("lineDeleteButton"));
    bin->setToolTip(QStringLiteral("Remove"));
    bin->setFixedSize(30, 26);
    bin->setStyleSheet(QStringLiteral("background: #c62828; color: white; border: none; border-radius: 4px;"));
    auto* update = new QPushButton(QStringLiteral("Update"));
    update->setObjectName(QStringLiteral("lineUpdateButton"));
    update->setFixedHeight(26);
    auto* qty = new QLineEdit(m_qtyTexts.value(id));
    qty->setObjectName(QStringLiteral("lineQtyInput"));
    qty->setPlaceholderText(QStringLiteral("Qty"));
    qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    qty->setStyleSheet(kInputStyle);
    e->addWidget(bin);
    e->addWidget(update);
    e->addWidget(qty, 1);
    v->addWidget(editor);

    const QVariantMap lineCopy = line.row;
    const double unitPrice = line.unitPrice;
    connect(qty, &QLineEdit::textChanged, this, [this, id, unitPrice](const QString& text) {
        m_qtyTexts.insert(id, text);
        const double q = clean(Amounts::parseOr(text, 0.0));
        const double up = clean(unitPrice);
        m_chargeTexts.insert(id, Amounts::numberText(clean(q * up)));
    });
    connect(update, &QPushButton::clicked, this, [this, id, lineCopy] {
        const QString qtyText = m_qtyTexts.value(id).trimmed();
        const auto q = MemoLines::acceptQuantity(qtyText);
        m_selectedLine.reset();
        if (!q) {
            rebuildLines();
            showMessage(QStringLiteral("Alert"), QStringLiteral("Enter a quantity above 0."));
            return;
        }
        if (const auto tooMany = SaleEntry::quantityTooLarge(*q)) {
            rebuildLines();
            showMessage(QStringLiteral("Alert"), *tooMany);
            return;
        }
        const double c = clean(Amounts::parseOr(m_chargeTexts.value(id).trimmed(), 0.0));
        auto task = [](QPointer<MemoBlankPanel> self, QVariantMap l, double q, double c) -> QCoro::Task<> {
            co_await self->updateItem(l, q, c);
            if (self) {
                self->setFocus();
                self->rebuildLines();
            }
        };
        task(this, lineCopy, *q, c);
    });
    connect(bin, &QPushButton::clicked, this, [this, lineCopy] { removeItem(lineCopy); });
    return item;
}

void MemoBlankPanel::toggleLine(const QString& historyId)
{
    if (m_selectedLine == historyId)
        m_selectedLine.reset();
    else
        m_selectedLine = historyId;
    rebuildLines();
    if (m_selectedLine) {
        if (auto* qty = m_lineContainer->findChild<QLineEdit*>(QStringLiteral("lineQtyInput"))) {
            QPointer<QLineEdit> guard(qty);
            QTimer::singleShot(350, this, [this, guard] {
                if (guard)
                    m_lineScroll->ensureWidgetVisible(guard, 0, m_lineScroll->viewport()->height() / 4);
            });
        }
    }
}

QCoro::Task<> MemoBlankPanel::loadMemo()
{
    QPointer<MemoBlankPanel> self(this);
    QList<QVariantMap> rows;
    try {
        rows = MemoLines::readAll();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Memo load error: ") + QString::fromUtf8(e.what());
        co_return;
    }
    if (!self)
        co_return;
    const bool lowered = m_memo->setLines(rows);
    rebuildLines();
    if (lowered)
        showLoweredDiscount();
}

QCoro::Task<> MemoBlankPanel::updateItem(QVariantMap line, double q, double c)
{
    QPointer<MemoBlankPanel> self(this);
    QString error;
    try {
        const bool changed = co_await MemoLines::applyChange(line, q, c);
        if (!changed)
            co_return;
        if (self)
            co_await loadMemo();
        MemoNotifier::refresh().notify();
    } catch (const backend::BackendError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what()).replace(QStringLiteral("Exception: "), QString());
    }
    if (!error.isEmpty() && self)
        showMessage(QStringLiteral("Stock Error"), error);
}

QCoro::Task<> MemoBlankPanel::removeItem(QVariantMap line)
{
    QPointer<MemoBlankPanel> self(this);
    const QString id = line.value(QStringLiteral("history_id")).toString();
    m_memo->dropLine(id);
    if (m_selectedLine == id)
        m_selectedLine.reset();
    rebuildLines();
    QString error;
    try {
        co_await MemoLines::applyRemoval(line);
        if (self)
            co_await loadMemo();
        MemoNotifier::refresh().notify();
        co_return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    qDebug().noquote() << QStringLiteral("Delete failed: ") + error;
    if (self)
        co_await loadMemo();
    MemoNotifier::refresh().notify();
    if (self)
        showMessage(QStringLiteral("Stock Error"), withoutFirstException(error));
}

// ---------------------------------------------------------------- price section

void MemoBlankPanel::showMemo()
{
    refreshHeader();
    refreshConditionBlock();
    const auto put = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    put(m_customerNameCtrl, m_memo->customerName());
    put(m_customerMobileCtrl, m_memo->customerMobile());
    put(m_discountCtrl, m_memo->discountText());
    put(m_paidCtrl, m_memo->paidText());
    restyleMobile();
    refreshPrice();
}

void MemoBlankPanel::refreshPrice()
{
    if (!m_methodRow)
        return; // still being built
    const OpenMemo& m = *m_memo;
    m_subTotalValue->setText(Amounts::twoDecimals(m.subTotal()));
    m_discountValue->setText(Amounts::twoDecimals(m.discountAmount()));
    m_discountRow->setVisible(m.discountAmount() != 0);
    m_prevDueValue->setText(Amounts::twoDecimals(m.previousDue()));
    m_prevDueRow->setVisible(!m.customerMobile().trimmed().isEmpty());
    m_payableValue->setText(Amounts::twoDecimals(m.payable()));
    m_dueValue->setText(Amounts::twoDecimals(m.due()));
    m_profitLabel->setText(QStringLiteral("BYP / Profit: ") + Amounts::twoDecimals(m.totalBuy()) + QStringLiteral(" / ")
                           + Amounts::twoDecimals(clean(m.totalMrp() - m.totalBuy())));
    m_methodRow->setText(QStringLiteral("Method:   Paid by: ") + m.methodLabel());
    m_percentLabel->setText(m.percentText());
    m_percentLabel->setVisible(!m.percentText().isEmpty());
    m_percentLabel->adjustSize();
    m_percentLabel->move(m_discountCtrl->width() - m_percentLabel->width() - 3,
                         (m_discountCtrl->height() - m_percentLabel->height()) / 2);
}

void MemoBlankPanel::onPaidEdited(const QString& text)
{
    m_memo->editPaid(text);
}

void MemoBlankPanel::onDiscountEdited(const QString& text)
{
    if (!m_memo->editDiscount(text)) {
        showSnack(QStringLiteral("Discount cannot be more than the sub total (%1).")
                      .arg(Amounts::twoDecimals(m_memo->subTotal())),
                  3000);
        return;
    }
    showDiscountOverlay();
    hideDiscountOverlayWithDelay();
}

void MemoBlankPanel::showLoweredDiscount()
{
    showSnack(QStringLiteral("Discount lowered to the sub total (%1).").arg(Amounts::twoDecimals(m_memo->subTotal())),
              3000);
}

void MemoBlankPanel::onDiscountFocusLost()
{
    m_memo->finishDiscount(m_discountCtrl->text());
    hideDiscountOverlayWithDelay();
}

void MemoBlankPanel::setDiscountFromPercent(int percent)
{
    m_memo->setDiscountPercent(percent);
    removeDiscountOverlay();
}

bool MemoBlankPanel::isDiscountOverlayShown() const
{
    return m_discountOverlay != nullptr;
}

void MemoBlankPanel::showDiscountOverlay()
{
    m_overlayTimer->stop();
    if (m_discountOverlay)
        return;
    m_discountOverlay = new QFrame(this);
    m_discountOverlay->setObjectName(QStringLiteral("discountOverlay"));
    m_discountOverlay->setStyleSheet(
        QStringLiteral("#discountOverlay { background: white; border: 2px solid #1565c0; "
                       "border-radius: 4px; } QPushButton { text-align: left; border: none; "
                       "padding: 3px 6px; } QPushButton:hover { background: #e3f2fd; }"));
    m_discountOverlay->setFixedWidth(150);
    auto* v = new QVBoxLayout(m_discountOverlay);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);
    const QStringList rows = MemoPrice::percentRows(m_memo->subTotal());
    for (int p = 1; p <= 10; ++p) {
        auto* b = new QPushButton(rows.at(p - 1));
        b->setObjectName(QStringLiteral("percentRow_%1").arg(p));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, p] { setDiscountFromPercent(p); });
        v->addWidget(b);
    }
    m_discountOverlay->adjustSize();
    placeDiscountOverlay();
    m_discountOverlay->show();
    m_discountOverlay->raise();
}

void MemoBlankPanel::placeDiscountOverlay()
{
    if (!m_discountOverlay)
        return;
    const QPoint at = m_discountCtrl->mapTo(this, QPoint(0, 0));
    m_discountOverlay->move(at.x(), std::max(0, at.y() - 300));
    m_discountOverlay->setVisible(m_discountCtrl->isVisible());
}

void MemoBlankPanel::hideDiscountOverlayWithDelay()
{
    m_overlayTimer->start();
}

void MemoBlankPanel::removeDiscountOverlay()
{
    if (m_overlayTimer)
        m_overlayTimer->stop();
    if (m_discountOverlay) {
        m_discountOverlay->hide();
        m_discountOverlay->deleteLater();
        m_discountOverlay = nullptr;
    }
}

// ---------------------------------------------------------------- customer

void MemoBlankPanel::restyleMobile()
{
    QString border = QStringLiteral("#000000");
    if (!m_customerMobileCtrl->text().isEmpty()) {
        if (m_memo->customerStatus() == OpenMemo::kFound)
            border = QStringLiteral("#2e7d32");
        else if (m_memo->customerStatus() == OpenMemo::kNoCustomer)
            border = QStringLiteral("#c62828");
    }
    if (m_customerMobileCtrl->property("statusColor").toString() == border)
        return;
    m_customerMobileCtrl->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 2px 4px; background: white; }")
            .arg(border));
    m_customerMobileCtrl->setProperty("statusColor", border);
}

void MemoBlankPanel::onMobileEdited(const QString& text)
{
    m_bubbleTimer->stop();
    const quint64 sequence = ++m_lookupSequence;
    if (text.isEmpty()) {
        hideMobileOverlay();
        m_memo->clearCustomer();
        return;
    }
    m_memo->setCustomerMobile(text);
    lookupCustomer(text, sequence);
}

QCoro::Task<> MemoBlankPanel::lookupCustomer(QString mobile, quint64 sequence)
{
    QPointer<MemoBlankPanel> self(this);
    std::optional<CustomerDueLookup::Customer> customer;
    bool failed = false;
    try {
        customer = co_await CustomerDueLookup::find(PaymentSplitService::accountId(), mobile);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Customer lookup error: ") + QString::fromUtf8(e.what());
        failed = true;
    }
    // An answer for a number that is no longer typed would put another customer's due on this memo.
    if (!self || sequence != m_lookupSequence || m_memo->customerMobile() != mobile)
        co_return;
    if (failed || !customer) {
        m_memo->applyCustomer(std::nullopt, 0);
        showMobileOverlay(failed ? QStringLiteral("Not found") : QStringLiteral("No customer found"), false);
    } else {
        m_memo->applyCustomer(customer->name, customer->amount);
        showMobileOverlay(QStringLiteral("Found"), true);
    }
}

void MemoBlankPanel::showMobileOverlay(const QString& text, bool found)
{
    hideMobileOverlay();
    m_bubble = new MobileTooltipBubble(text, found, this);
    placeMobileOverlay();
    m_bubble->show();
    m_bubble->raise();
    m_bubbleTimer->start();
}

void MemoBlankPanel::placeMobileOverlay()
{
    if (!m_bubble)
        return;
    const QPoint at = m_customerMobileCtrl->mapTo(this, QPoint(0, 16));
    m_bubble->move(at);
    m_bubble->setVisible(m_customerMobileCtrl->isVisible());
}

void MemoBlankPanel::hideMobileOverlay()
{
    if (m_bubbleTimer)
        m_bubbleTimer->stop();
    if (m_bubble) {
        m_bubble->hide();
        m_bubble->deleteLater();
        m_bubble = nullptr;
    }
}

void MemoBlankPanel::saveMemoDraftFields()
{
    m_memo->saveDraftFields();
}

QCoro::Task<> MemoBlankPanel::loadMemoDraftFields()
{
    QPointer<MemoBlankPanel> self(this);
    bool hasLines = false;
    try {
        hasLines = MemoDraftFields::memoHasLines();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Memo draft fields load error: ") + QString::fromUtf8(e.what());
        co_return;
    }
    if (!hasLines) {
        MemoDraftFields::clear();
        m_memo->setDraftFieldsLoaded();
        co_return;
    }
    if (m_memo->applyDraftFields(MemoDraftFields::load()))
        showLoweredDiscount();

    const QString mobile = m_memo->customerMobile().trimmed();
    if (mobile.isEmpty()) {
        m_memo->setPreviousDue(0);
        co_return;
    }
    const QString uid = PaymentSplitService::accountId();
    if (uid.isEmpty()) {
        m_memo->setPreviousDue(0);
        co_return;
    }
    if (CheckoutPipeline::dueRecordMayBeApplied()) {
        // A save of this memo that stopped part-way may already have written the customer's due, which then
        // holds this memo's due: the memo keeps the previous due it was being saved with.
        co_return;
    }
    try {
        const auto customer = co_await CustomerDueLookup::find(uid, mobile);
        if (!self)
            co_return;
        if (!customer)
            m_memo->applyKeptCustomer(std::nullopt, 0, true);
        else
            m_memo->applyKeptCustomer(customer->name, customer->amount, true);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Previous due load error: ") + QString::fromUtf8(e.what());
        if (!self)
            co_return;
        m_memo->applyKeptCustomer(std::nullopt, 0, false);
    }
}

// ---------------------------------------------------------------- payment split

QCoro::Task<> MemoBlankPanel::loadPaymentMethods()
{
    QPointer<MemoBlankPanel> self(this);
    const auto methods = co_await PaymentSplitService::loadMethods();
    if (!self || !methods)
        co_return;
    m_memo->setPaymentMethods(*methods);
}

void MemoBlankPanel::showPaymentMethodDialog()
{
    auto body = [](QPointer<MemoBlankPanel> self, double payable) -> QCoro::Task<> {
        if (self->m_memo->paymentMethods().isEmpty())
            co_await self->loadPaymentMethods();
        if (!self)
            co_return;
        const OpenMemo& m = *self->m_memo;
        auto* dialog = new PaymentMethodDialog(m.paymentMethods(), m.paymentSplit(), m.paidAmount(), payable, self);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::accepted, self,
                         [self, dialog] { self->m_memo->setPaymentSplit(dialog->split(), dialog->total()); });
        dialog->open();
    };
    body(this, payable());
}

// ---------------------------------------------------------------- memo number

void MemoBlankPanel::loadLockedMemoState()
{
    const auto r = MemoNumber::loadReservation(PaymentSplitService::accountId(), m_memo->userName());
    m_memo->setReservation(r.isReserved(), r.number);
}

QCoro::Task<> MemoBlankPanel::loadMemoId()
{
    QPointer<MemoBlankPanel> self(this);
    try {
        const QString uid = PaymentSplitService::accountId();
        if (uid.isEmpty())
            co_return;
        const qint64 counter = co_await MemoNumber::fetchCounter(uid);
        if (!self)
            co_return;
        m_memo->setCounter(counter);
        loadLockedMemoState();
        subscribeMemoCounter(uid);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Load memo id error: ") + QString::fromUtf8(e.what());
    }
}

void MemoBlankPanel::subscribeMemoCounter(const QString& accountId)
{
    if (m_counterChannel)
        supabase().removeChannel(m_counterChannel);
    QPointer<MemoBlankPanel> self(this);
    auto* channel = supabase().channel(QStringLiteral("memo_counter_") + accountId);
    channel->onPostgresChanges(
        backend::ChangeEvent::All, QStringLiteral("total_other_record"), QStringLiteral("owner_uid=eq.") + accountId,
        [self](const backend::RealtimeChange& change) {
            const QJsonObject row = change.record;
            if (row.value(QStringLiteral("chart")).toString() != QStringLiteral("memo_count")
                || row.value(QStringLiteral("record_date")).toString() != QStringLiteral("total"))
                return;
            const auto n = MemoNumber::toInt(row.value(QStringLiteral("cnta")));
            if (!n || !self)
                return;
            self->m_memo->setCounter(*n);
        });
    channel->subscribe();
    m_counterChannel = channel;
}

QCoro::Task<bool> MemoBlankPanel::ensureMemoIdLocked()
{
    if (m_memo->isReserved())
        co_return true;
    QPointer<MemoBlankPanel> self(this);
    const auto n = co_await MemoNumber::reserve(PaymentSplitService::accountId());
    if (!n || !self)
        co_return false;
    m_memo->setReserved(*n);
    m_memo->saveReservation();
    co_return true;
}

// ---------------------------------------------------------------- shop texts

QCoro::Task<> MemoBlankPanel::loadShopCondition()
{
    QPointer<MemoBlankPanel> self(this);
    const QString uid = PaymentSplitService::accountId();
    if (uid.isEmpty()) {
        qDebug().noquote() << QStringLiteral("SHOP CONDITION LOAD: UID NULL");
        co_return;
    }
    try {
        const ShopTexts::Texts texts = co_await ShopTexts::load(uid);
        if (!self)
            co_return;
        m_memo->setShopTexts(texts.shopInfo, texts.condition);
        if (texts.shopInfo || texts.condition)
            qDebug().noquote() << QStringLiteral("SHOP CONDITION LOADED: shopinfo=") + m_memo->shopInfo()
                    + QStringLiteral(" | condition=") + m_memo->condition();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("SHOP CONDITION LOAD ERROR: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> MemoBlankPanel::saveShopCondition(std::optional<QString> shopInfo, std::optional<QString> condition)
{
    QPointer<MemoBlankPanel> self(this);
    try {
        co_await ShopTexts::save(shopInfo.value_or(m_memo->shopInfo()), condition.value_or(m_memo->condition()));
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("SHOP CONDITION RPC SAVE ERROR: ") + QString::fromUtf8(e.what());
        throw;
    }
    if (!self)
        co_return;
    m_memo->setShopTexts(shopInfo, condition);
}

QCoro::Task<> MemoBlankPanel::storeShopText(QPointer<MemoBlankPanel> self, QString text, bool isCondition)
{
    if (!self)
        co_return;
    if (isCondition)
        co_await self->saveShopCondition(std::nullopt, text);
    else
        co_await self->saveShopCondition(text, std::nullopt);
}

void MemoBlankPanel::editShopInfo()
{
    QPointer<MemoBlankPanel> self(this);
    auto* dialog = new ShopTextDialog(
        QStringLiteral("Edit Shop Info"), m_memo->shopInfo(), QString(), 4,
        [self](QString text) { return storeShopText(self, text.trimmed(), false); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MemoBlankPanel::editCondition()
{
    QPointer<MemoBlankPanel> self(this);
    auto* dialog = new ShopTextDialog(
        QStringLiteral("Edit Condition"), ShopTexts::conditionToEdit(m_memo->condition()),
        QStringLiteral("Write condition here..."), 5,
        [self](QString text) { return storeShopText(self, ShopTexts::conditionToStore(text), true); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// ---------------------------------------------------------------- print and save

void MemoBlankPanel::setMemoDateTime(const QDateTime& when)
{
    m_memo->setMemoDateTime(when);
}

bool MemoBlankPanel::validateBeforePrintOrNew()
{
    const auto error = m_memo->validationError();
    if (!error)
        return true;
    showMessage(QStringLiteral("Alert"), *error);
    return false;
}

QCoro::Task<> MemoBlankPanel::handlePrint()
{
    QPointer<MemoBlankPanel> self(this);
    setPrinting(true);
    if (!validateBeforePrintOrNew()) {
        setPrinting(false);
        co_return;
    }
    QString error;
    try {
        const bool locked = co_await ensureMemoIdLocked();
        if (!self)
            co_return;
        if (!locked)
            throw std::runtime_error("Unable to generate memo ID.");
        const ReceiptContent content = m_memo->receiptContent();
        const QMap<QString, double> widths = getRawColumnPixelWidth();
        const int paperSize = CorvantaPrintService::loadPaperSize();
        const std::optional<CorvantaPrinterDevice> printer = CorvantaPrintService::loadSelectedPrinter();
        if (!printer)
            co_await CorvantaPrintService::printReceipt(this, content, paperSize, widths);
        else
            co_await CorvantaPrintService::printDirect(CorvantaPrintService::convertPixelToEscWidth(widths), content,
                                                       paperSize, printer->type, printer->address);
        if (self) {
            setMemoDateTime(Clock::currentDateTime());
            m_printed = true;
        }
    } catch (const std::exception&) {
        error = shownError();
    }
    if (!self)
        co_return;
    if (!error.isNull())
        showMessage(QStringLiteral("Alert"), error);
    setPrinting(false);
}

QCoro::Task<> MemoBlankPanel::handlePrintSettings()
{
    try {
        co_await CorvantaPrintService::printReceipt(this, m_memo->receiptContent(),
                                                    CorvantaPrintService::loadPaperSize(), getRawColumnPixelWidth());
    } catch (const std::exception&) {
        qDebug().noquote() << QStringLiteral("Print settings error: ") + shownError();
    }
}

QCoro::Task<> MemoBlankPanel::handleSaveAndNew()
{
    return saveAndNew(QPointer<MemoBlankPanel>(this));
}

QCoro::Task<> MemoBlankPanel::saveAndNew(QPointer<MemoBlankPanel> self)
{
    if (!self || self->m_saving)
        co_return;
    // From here to the end no line is added anywhere, whether or not this panel stays open.
    MemoSaveLock::Hold hold;

    if (MemoRunningMode::getMode() == MemoRunningMode::kMemo) {
        self->setSaving(true);
        self->clearMemoOnly();
        if (self)
            self->setSaving(false);
        co_return;
    }

    self->setSaving(true);
    if (!self->validateBeforePrintOrNew()) {
        self->setSaving(false);
        co_return;
    }
    std::optional<CheckoutMemo> memo;
    QString error;
    try {
        // A memo printed before keeps the date and time of its last Print.
        if (!self->m_printed)
            self->setMemoDateTime(Clock::currentDateTime());
        const bool locked = co_await self->ensureMemoIdLocked();
        if (!locked || !self)
            throw std::runtime_error("Unable to generate memo ID.");
        memo = self->m_memo->checkoutMemo(self->createMemoSnapshot());
        self->clearUiInstantly();
        // Shown for as long as the save runs.
        self->showSnack(kSavingText, 0);
        co_await runSaveProcess(self, *memo);
    } catch (const std::exception&) {
        error = saveFailureText();
    }
    if (self && self->m_snack->text() == kSavingText)
        self->m_snack->hide();
    if (!error.isNull()) {
        if (memo) {
            // The rows go back even when the panel was closed meanwhile: they are the open memo.
            try {
                MemoLines::restoreRows(memo->storedRows);
            } catch (const std::exception& e) {
                qDebug().noquote() << QStringLiteral("Memo restore error: ") + QString::fromUtf8(e.what());
            }
            if (self)
                self->restoreOnScreen(*memo);
        }
        if (self)
            self->showMessage(QStringLiteral("Alert"), error);
    }
    if (self)
        self->setSaving(false);
}

QCoro::Task<> MemoBlankPanel::runSaveProcess(QPointer<MemoBlankPanel> self, CheckoutMemo memo)
{
    SupabaseCounterBackend backend;
    CheckoutPipeline pipeline(backend);
    pipeline.setStartNew([self] {
        if (self)
            self->handleStartNew();
    });
    pipeline.setFocusSearch([self] {
        if (self)
            self->runFocusSearch();
    });
    co_await pipeline.run(std::move(memo));
}

MemoSaveSnapshot MemoBlankPanel::createMemoSnapshot() const
{
    QList<QVariantMap> storedRows;
    try {
        storedRows = MemoLines::storedRows();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Memo snapshot read error: ") + QString::fromUtf8(e.what());
    }
    return m_memo->snapshot(storedRows);
}

void MemoBlankPanel::clearUiInstantly()
{
    m_selectedLine.reset();
    hideMobileOverlay();
    removeDiscountOverlay();
    m_memo->clearForSave();
    rebuildLines();
}

void MemoBlankPanel::restoreSnapshot(const MemoSaveSnapshot& s)
{
    try {
        MemoLines::restoreRows(s.storedRows);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Memo restore error: ") + QString::fromUtf8(e.what());
    }
    restoreOnScreen(s);
}

void MemoBlankPanel::restoreOnScreen(const MemoSaveSnapshot& s)
{
    m_memo->restore(s);
    rebuildLines();
    MemoNotifier::refresh().notify();
}

void MemoBlankPanel::handleStartNew()
{
    // The pipeline has removed the open memo's preferences and lines; the screen follows.
    setMemoDateTime(Clock::currentDateTime());
    m_printed = false;
    m_memo->releaseReservation();
}

void MemoBlankPanel::clearMemoOnly()
{
    if (!m_memo->hasLines())
        return;
    try {
        if (MemoLines::storedRows().isEmpty())
            throw std::runtime_error("No draft memo items found.");
        MemoDB::database().run(QStringLiteral("DELETE FROM memo_draft"));
        clearMemoAfterFinalSave();
        loadMemoId();
    } catch (const std::exception&) {
        showMessage(QStringLiteral("Save Failed"), shownError());
    }
}

void MemoBlankPanel::clearMemoAfterFinalSave()
{
    clearSavedMemoSellDate();
    loadMemo();
    hideMobileOverlay();
    removeDiscountOverlay();
    m_memo->clearAfterSave();
    MemoNotifier::refresh().notify();
}

void MemoBlankPanel::clearSavedMemoSellDate()
{
    Preferences::instance().remove(QStringLiteral("memo_sell_date"));
}

void MemoBlankPanel::clearMemoDraftFields()
{
    MemoDraftFields::clear();
}

void MemoBlankPanel::setSaving(bool saving)
{
    m_saving = saving;
    m_saveNew->setText(saving ? QStringLiteral("\u25CC") : QStringLiteral("Save && New"));
    refreshButtons();
}

void MemoBlankPanel::setPrinting(bool printing)
{
    m_printing = printing;
    m_print->setText(printing ? QStringLiteral("\u25CC") : QStringLiteral("Print"));
    refreshButtons();
}

void MemoBlankPanel::refreshButtons()
{
    // A save started on a counter page that has been closed since still holds the lock.
    const bool idle = !m_saving && !m_printing && !MemoSaveLock::instance().isHeld();
    m_saveNew->setEnabled(idle);
    m_print->setEnabled(idle);
}

void MemoBlankPanel::runFocusSearch()
{
    if (m_focusSearch)
        m_focusSearch();
}

void MemoBlankPanel::showSnack(const QString& text, int milliseconds)
{
    m_snack->setText(text);
    m_snack->setMaximumWidth(std::max(width() - 16, 120));
    m_snack->setWordWrap(true);
    m_snack->adjustSize();
    m_snack->move((width() - m_snack->width()) / 2, height() - m_snack->height() - 48);
    m_snack->show();
    m_snack->raise();
    if (milliseconds > 0)
        m_snackTimer->start(milliseconds);
    else
        m_snackTimer->stop();
}

QString MemoBlankPanel::notSavedText(const QString& reason)
{
    return QStringLiteral("The sale was NOT saved (%1). It is back on the memo; press Save & New to save it again.")
        .arg(reason);
}

// ---------------------------------------------------------------- events

void MemoBlankPanel::showMessage(const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("memoMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool MemoBlankPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_shopFoldHint) {
            m_shopInfoShown = true;
            refreshHeader();
            return true;
        }
        if (watched == m_conditionFoldHint) {
            m_conditionShown = true;
            refreshConditionBlock();
            return true;
        }
        if (watched == m_shopInfoLabel) {
            editShopInfo();
            return true;
        }
        if (watched == m_conditionLabel) {
            editCondition();
            return true;
        }
        if (watched->objectName() == QStringLiteral("memoLineRow")) {
            toggleLine(watched->property("historyId").toString());
            return true;
        }
        if (watched == m_paidCtrl) {
            QTimer::singleShot(0, m_paidCtrl, &QLineEdit::selectAll);
        }
        if (watched == m_discountCtrl) {
            QTimer::singleShot(0, m_discountCtrl, &QLineEdit::selectAll);
            showDiscountOverlay();
        }
    } else if (watched == m_discountCtrl && event->type() == QEvent::FocusIn) {
        QTimer::singleShot(0, m_discountCtrl, &QLineEdit::selectAll);
        showDiscountOverlay();
    } else if (watched == m_discountCtrl && event->type() == QEvent::FocusOut) {
        onDiscountFocusLost();
    } else if (watched == m_discountCtrl && event->type() == QEvent::Resize) {
        refreshPrice();
    }
    return QFrame::eventFilter(watched, event);
}

void MemoBlankPanel::mousePressEvent(QMouseEvent* event)
{
    // A tap on the background ends any typing in the panel and closes the percentage list.
    if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f))
        f->clearFocus();
    removeDiscountOverlay();
    QFrame::mousePressEvent(event);
}
