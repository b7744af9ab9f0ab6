/*
 * Shows the open memo's lines as rows in a scroll area, under a header whose Qty, U.P and T.P
 * columns are as wide as their widest text. Each rebuild() measures the columns, redraws the
 * header only when the widths change, and keeps every row whose signature is unchanged, keyed by
 * the line's historyId. Tapping a row goes through eventFilter to toggle(), which opens that
 * line's editor and closes any other, so at most one line is open. The quantity and charge typed
 * into the editor are kept per historyId, so they survive rebuilds. The editor never changes the
 * memo itself: it emits updateRequested, removeRequested or refused.
 */
#include "views/widgets/memo_line_list.h"

#include "counter/memo_lines.h"
#include "counter/open_memo.h"
#include "counter/sale_entry.h"
#include "services/corvanta_print_service.h"
#include "shared/amounts.h"
#include "shared/sale_numbers.h"
#include "ui/app_theme.h"
#include "ui/common/amount_field_validator.h"
#include "utils/plain_text.h"
#include "views/widgets/memo_price_section.h"
#include "views/widgets/memo_widget_parts.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using MemoWidgetParts::clean;
using MemoWidgetParts::label;

/// The item's name: at most two lines at the width the layout gives it, broken between words where it can, the
/// second line cut with an ellipsis. A short name takes one line.
class TwoLineLabel : public QLabel
{
public:
    explicit TwoLineLabel(const QString& text)
        : QLabel(text)
    {
        // An Ignored horizontal policy means the long name never widens the row; the number
        // columns keep their fixed widths and the name takes what is left, with its height
        // following that width.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumWidth(20);
        // Cut with an ellipsis on purpose: layout checks must not take it for a clipped text.
        setProperty("elides", true);
    }
    bool hasHeightForWidth() const override { return true; }
    // One or two lines times the line spacing, plus 2. With a spacing of 16, a name that wraps
    // gives 34; an empty text or no width still gives one line because of the max with 1.
    int heightForWidth(int width) const override
    {
        const int margins = contentsMargins().left() + contentsMargins().right();
        const int lines = std::max<qsizetype>(1, linesFor(width - margins).size());
        return lines * fontMetrics().lineSpacing() + 2;
    }
    // Asks for the height the current width needs; the width of 20 only matters as a floor, since
    // the horizontal policy ignores it.
    QSize sizeHint() const override { return { 20, heightForWidth(width()) }; }
    QSize minimumSizeHint() const override { return { 20, fontMetrics().lineSpacing() + 2 }; }
    /// The text as drawn, its lines joined by a line feed.
    QString shownText() const { return linesFor(contentsRect().width()).join(u'\n'); }

protected:
    // Draws each line from linesFor in a row one line-spacing tall, as a single line, so Qt adds
    // no wrapping or elision of its own.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        QRect row = contentsRect();
        row.setHeight(fontMetrics().lineSpacing());
        for (const QString& line : linesFor(contentsRect().width())) {
            p.drawText(row, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
            row.translate(0, fontMetrics().lineSpacing());
        }
    }

private:
    // A text that fits is returned whole. Otherwise only the first line is laid out, breaking at a
    // word boundary or anywhere if one word is too long, and everything after it is trimmed and
    // elided into the second line.
    QStringList linesFor(int width) const
    {
        const QString all = text();
        if (all.isEmpty() || width <= 0)
            return {};
        const QFontMetrics metrics = fontMetrics();
        if (metrics.horizontalAdvance(all) <= width)
            return { all };
        QTextLayout layout(all, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        first.setLineWidth(width);
        // firstEnd is the index just past the first line, which may include the space it broke on;
        // the trimming below removes that space.
        const int firstEnd = first.textStart() + first.textLength();
        layout.endLayout();
        const QString rest = all.mid(firstEnd).trimmed();
        QStringList lines { all.left(firstEnd).trimmed() };
        if (!rest.isEmpty())
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
        return lines;
    }
};

} // namespace

// Builds the header, a divider, the scroll area holding the rows' layout, and the "No memo items"
// label. The header stays empty until the first rebuild, and rebuild shows only one of the scroll
// area and the label.
MemoLineList::MemoLineList(const OpenMemo& memo, QWidget* parent)
    : QWidget(parent)
    , m_memo(memo)
{
    setObjectName(QStringLiteral("memoLineSection"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("memoLineHeader"));
    new QHBoxLayout(m_header);
    m_header->layout()->setContentsMargins(4, 0, 4, 0);
    v->addWidget(m_header);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    AppTheme::setRole(line, AppTheme::Role::divider);
    v->addWidget(line);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("memoLineList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_container = new QWidget;
    m_layout = new QVBoxLayout(m_container);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_scroll->setWidget(m_container);
    v->addWidget(m_scroll, 1);
    m_noItems = label(QStringLiteral("No memo items"), QStringLiteral("noMemoItems"), AppTheme::Role::mutedText);
    m_noItems->setAlignment(Qt::AlignCenter);
    v->addWidget(m_noItems, 1);
}

// Only forgets the open line; the editor disappears at the next rebuild.
void MemoLineList::clearSelection()
{
    m_selectedLine.reset();
}

// Closes the editor only when the forgotten line is the open one; any other open line stays open.
void MemoLineList::forget(const QString& historyId)
{
    if (m_selectedLine == historyId)
        m_selectedLine.reset();
}

// Uses the print service's measure, so the screen columns are sized by the same widths the receipt
// uses.
int MemoLineList::measureTextWidth(const QString& text)
{
    return CorvantaPrintService::measureTextWidth(text);
}

// Each column is as wide as the widest of its heading and every line's text, plus 10. If "Qty"
// measures 20 and the widest quantity "12.5" measures 24, the column is 34.
QList<int> MemoLineList::columnWidths() const
{
    int qty = measureTextWidth(QStringLiteral("Qty"));
    int up = measureTextWidth(QStringLiteral("U.P"));
    int tp = measureTextWidth(QStringLiteral("T.P"));
    for (const auto& line : m_memo.lines()) {
        qty = std::max(qty, measureTextWidth(line.qtyText()));
        up = std::max(up, measureTextWidth(Amounts::listAmount(line.unitPrice)));
        tp = std::max(tp, measureTextWidth(Amounts::listAmount(line.totalPrice)));
    }
    return { qty + 10, up + 10, tp + 10 };
}

void MemoLineList::rebuild()
{
    const QList<int> widths = columnWidths();
    // The header's labels are deleted and made again only when a width changed, so a sale that
    // leaves the widths alone does not touch the header.
    if (widths != m_headerWidths) {
        m_headerWidths = widths;
        auto* hl = static_cast<QHBoxLayout*>(m_header->layout());
        while (auto* item = hl->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const char* bold = AppTheme::Role::lineHeading;
        hl->addWidget(label(QStringLiteral("Product Name"), {}, bold), 1);
        const QStringList heads { QStringLiteral("Qty"), QStringLiteral("U.P"), QStringLiteral("T.P") };
        for (int i = 0; i < 3; ++i) {
            auto* l = label(heads.at(i), {}, bold);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setFixedWidth(widths.at(i));
            hl->addWidget(l);
        }
    }

    // A line whose text, numbers, column widths and open state are as they were keeps its row: a sale changes
    // one line, and building every row again (with its style polish) costs a frame at the counter.
    const int scrollPos = m_scroll->verticalScrollBar()->value();
    QHash<QString, Row> kept;
    // This also removes the trailing stretch, which is added back after the rows.
    while (auto* item = m_layout->takeAt(0))
        delete item; // the rows themselves stay in m_rows until they are reused or go
    for (const auto& line : m_memo.lines()) {
        const QString signature = rowSignature(line, widths);
        // take() removes the entry from m_rows, so whatever is left in m_rows after the loop
        // belongs to lines no longer in the memo.
        Row row = m_rows.take(line.historyId);
        if (!row.widget || row.signature != signature) {
            delete row.widget;
            row = { buildItem(line, widths), signature };
        }
        m_layout->addWidget(row.widget);
        row.widget->raise(); // the children's order follows the lines', as when every row was new
        kept.insert(line.historyId, row);
    }
    for (const Row& gone : std::as_const(m_rows))
        delete gone.widget;
    m_rows = std::move(kept);
    m_layout->addStretch(1);
    // With no lines, the label replaces the scroll area in the space both would share.
    m_noItems->setVisible(!m_memo.hasLines());
    m_scroll->setVisible(m_memo.hasLines());
    // Puts the scroll position back, since taking out and adding back the layout's items can move
    // it.
    m_scroll->verticalScrollBar()->setValue(scrollPos);
}

QString MemoLineList::rowSignature(const MemoLine& line, const QList<int>& widths) const
{
    const bool open = m_selectedLine == line.historyId;
    // Seventeen significant digits give a double's exact value, so any change to an amount,
    // however small, changes the signature.
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    // Every field of the line: the editor's buttons send the line back as it was built.
    QStringList parts { line.id ? QString::number(*line.id) : QString(),
                        line.memoId,
                        line.itemId,
                        line.name,
                        line.company,
                        number(line.qty),
                        line.wholeQty ? QStringLiteral("whole") : QString(),
                        number(line.unitPrice),
                        number(line.unitBuy),
                        number(line.totalPrice),
                        number(line.buyTotal),
                        number(line.mrpTotal),
                        number(line.charged),
                        line.sellDate,
                        line.createdAt,
                        open ? QStringLiteral("open") : QString() };
    // A change in any column width therefore rebuilds every row, since each row's labels have
    // fixed widths.
    for (int w : widths)
        parts.append(QString::number(w));
    if (open) // the editor's texts are the tapped line's own
        parts << m_qtyTexts.value(line.historyId) << m_chargeTexts.value(line.historyId);
    // Joined with the control character 0x1f, so adjacent fields cannot run together into the same
    // text.
    return parts.join(QChar(0x1f));
}

QWidget* MemoLineList::buildItem(const MemoLine& line, const QList<int>& widths)
{
    const QString id = line.historyId;
    // The editor's texts are seeded only the first time a historyId is built; later rebuilds show
    // what the cashier typed, not the line's values.
    if (!m_qtyTexts.contains(id)) {
        m_qtyTexts.insert(id, line.qtyText());
        m_chargeTexts.insert(id, line.chargedText());
    }
    const bool open = m_selectedLine == id;
    auto* item = new QFrame;
    item->setObjectName(QStringLiteral("memoLine"));
    item->setProperty("historyId", id);
    item->setProperty("open", open);
    AppTheme::setRole(item, AppTheme::Role::listLine);
    auto* v = new QVBoxLayout(item);
    v->setContentsMargins(4, 3, 4, 3);
    v->setSpacing(2);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("memoLineRow"));
    row->setProperty("historyId", id);
    row->setCursor(Qt::PointingHandCursor);
    // Taps on the row reach eventFilter, which opens or closes this line.
    row->installEventFilter(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // At most two lines, cut with an ellipsis, in the width the number columns leave; the whole name is the
    // tooltip. As on paper, a line break or control character in a name is no part of it.
    const QString fullName = PlainText::singleLine(line.name);
    auto* name = new TwoLineLabel(fullName);
    name->setObjectName(QStringLiteral("lineName"));
    AppTheme::setRole(name, AppTheme::Role::lineText);
    name->setToolTip(fullName);
    h->addWidget(name, 1);
    const QStringList numbers { line.qtyText(), Amounts::listAmount(clean(line.unitPrice)),
                                Amounts::listAmount(line.totalPrice) };
    const QStringList names { QStringLiteral("lineQty"), QStringLiteral("lineUp"), QStringLiteral("lineTp") };
    for (int i = 0; i < 3; ++i) {
        auto* l = label(numbers.at(i), names.at(i), AppTheme::Role::lineText);
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        l->setFixedWidth(widths.at(i));
        // The number labels let clicks through to the row underneath, so a tap on a number also
        // toggles the line.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(l);
    }
    v->addWidget(row);
    // Only the open line gets the editor below its row.
    if (!open)
        return item;

    auto* editor = new QWidget;
    auto* e = new QHBoxLayout(editor);
    e->setContentsMargins(0, 0, 0, 0);
    auto* bin = new QPushButton(QStringLiteral("\U0001F5D1"));
    bin->setObjectName(QStringLiteral("lineDeleteButton"));
    bin->setToolTip(QStringLiteral("Remove"));
    bin->setFixedSize(30, 26);
    // A glyph in a small fixed box: the red tone of the small buttons, with no room taken round it.
    bin->setProperty("tone", "danger");
    AppTheme::setRole(bin, AppTheme::Role::smallButton);
    auto* update = new QPushButton(QStringLiteral("Update"));
    update->setObjectName(QStringLiteral("lineUpdateButton"));
    update->setFixedHeight(26);
    auto* qty = new QLineEdit(m_qtyTexts.value(id));
    qty->setObjectName(QStringLiteral("lineQtyInput"));
    qty->setPlaceholderText(QStringLiteral("Qty"));
    qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AmountFieldValidator::install(qty, AmountFieldValidator::Filter::None);
    AppTheme::setRole(qty, AppTheme::Role::memoInput);
    e->addWidget(bin);
    e->addWidget(update);
    e->addWidget(qty, 1);
    v->addWidget(editor);

    const MemoLine lineCopy = line;
    const double unitPrice = line.unitPrice;
    // Each keystroke keeps the typed quantity and resets the charge to quantity times unit price.
    // Typing "3" on a unit price of 12.5 stores the echo of 37.5; an unreadable quantity gives 0.
    connect(qty, &QLineEdit::textChanged, this, [this, id, unitPrice](const QString& text) {
        m_qtyTexts.insert(id, text);
        const double q = clean(Amounts::parseOr(text, 0.0));
        const double up = clean(unitPrice);
        m_chargeTexts.insert(id, Amounts::inputEcho(clean(q * up)));
    });
    // The editor is closed before checking. A refusal rebuilds at once so the row shows closed; an
    // accepted update does not rebuild here, so the closed state only appears at the next rebuild.
    connect(update, &QPushButton::clicked, this, [this, id, lineCopy] {
        const QString qtyText = m_qtyTexts.value(id).trimmed();
        const auto q = MemoLines::acceptQuantity(qtyText);
        m_selectedLine.reset();
        if (!q) {
            rebuild();
            // A positive quantity that acceptQuantity still rejects gets the rounds-to-zero
            // message. An empty, zero, negative or unreadable quantity gets the above-0 message.
            const bool typedAboveZero = Amounts::parseOr(qtyText, 0.0) > 0;
            emit refused(typedAboveZero ? SaleNumbers::roundsToZero(QStringLiteral("Qty"))
                                        : QStringLiteral("Enter a quantity above 0."));
            return;
        }
        if (const auto tooMany = SaleEntry::quantityTooLarge(*q)) {
            rebuild();
            emit refused(*tooMany);
            return;
        }
        // The charge sent is the stored charge text, or 0 when it cannot be read.
        const double c = clean(Amounts::parseOr(m_chargeTexts.value(id).trimmed(), 0.0));
        emit updateRequested(lineCopy, *q, c);
    });
    connect(bin, &QPushButton::clicked, this, [this, lineCopy] { emit removeRequested(lineCopy); });
    return item;
}

// Tapping the open line closes it; tapping another line opens that one and closes the previous
// one.
void MemoLineList::toggle(const QString& historyId)
{
    if (m_selectedLine == historyId)
        m_selectedLine.reset();
    else
        m_selectedLine = historyId;
    rebuild();
    if (m_selectedLine) {
        // After the rebuild only the open row has a quantity input, so findChild finds that one.
        if (auto* qty = m_container->findChild<QLineEdit*>(QStringLiteral("lineQtyInput"))) {
            QPointer<QLineEdit> guard(qty);
            // The scroll waits 350 ms and checks the guard, because a rebuild in between may
            // delete the input. The margin of a quarter of the viewport keeps the input away from
            // the bottom edge.
            QTimer::singleShot(350, this, [this, guard] {
                if (guard)
                    m_scroll->ensureWidgetVisible(guard, 0, m_scroll->viewport()->height() / 4);
            });
        }
    }
}

bool MemoLineList::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release, not the press, and consumes it, so the row does not also see the click.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QStringLiteral("memoLineRow")) {
        toggle(watched->property("historyId").toString());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
