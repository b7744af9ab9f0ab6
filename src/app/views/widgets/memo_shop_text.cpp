/*
 * Shows one foldable text of the memo, the shop information or the condition, read from the
 * OpenMemo through refresh. Folded, only a hint label shows; tapping the hint unfolds it, the
 * arrow button folds it again, and tapping the text itself emits editRequested. The shop kind also
 * shows the memo number and date under its text. Both text kinds are passed through the receipt
 * printer's line rules, so the screen matches the paper.
 */
#include "views/widgets/memo_shop_text.h"

#include "counter/open_memo.h"
#include "printing/esc_pos_generator.h"
#include "ui/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// As the receipt prints it: a control character in a shop's text is no part of it on paper, nor here.
QString printed(const QString& text)
{
    return EscPosGenerator::printedLines(text).join(QLatin1Char('\n'));
}

QLabel* shopLabel(const QString& text, const QString& name, const char* role = nullptr)
{
    auto* l = new QLabel(text);
    l->setObjectName(name);
    if (role)
        AppTheme::setRole(l, role);
    return l;
}

} // namespace

MemoShopText::MemoShopText(Kind kind, const OpenMemo& memo, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_memo(memo)
{
    // The two kinds differ in names, spacing and look, and only the shop kind is centred and gets
    // the number and date labels.
    const bool shop = kind == ShopInfo;
    setObjectName(shop ? QStringLiteral("memoShopInfoBlock") : QStringLiteral("memoConditionBlock"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    if (shop)
        v->setSpacing(2);
    m_foldHint = shopLabel(shop ? QStringLiteral("Click arrow to show shop info  \u25BC")
                                : QStringLiteral("Click arrow to show condition  \u25BC"),
                           shop ? QStringLiteral("shopInfoToggle") : QStringLiteral("conditionToggle"),
                           AppTheme::Role::mutedText);
    m_foldHint->setAlignment(Qt::AlignCenter);
    m_foldHint->setCursor(Qt::PointingHandCursor);
    // Taps on labels are caught by this widget's eventFilter, as a QLabel has no clicked signal.
    m_foldHint->installEventFilter(this);
    v->addWidget(m_foldHint);

    m_unfolded = new QWidget;
    auto* row = new QHBoxLayout;
    m_text = shopLabel(QString(), shop ? QStringLiteral("shopInfoText") : QStringLiteral("conditionText"),
                       shop ? AppTheme::Role::strong : nullptr);
    if (shop)
        m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setCursor(Qt::PointingHandCursor);
    m_text->installEventFilter(this);
    auto* fold = new QPushButton(QStringLiteral("\u25B2"));
    fold->setObjectName(shop ? QStringLiteral("shopInfoFold") : QStringLiteral("conditionFold"));
    fold->setFlat(true);
    fold->setFixedWidth(24);
    // Folding only clears the flag; refresh does the hiding.
    connect(fold, &QPushButton::clicked, this, [this] {
        m_shown = false;
        refresh();
    });
    row->addWidget(m_text, 1);
    row->addWidget(fold, 0, Qt::AlignTop);
    // Shop kind stacks the text row over the memo number and date; the condition kind uses the row
    // as the whole unfolded layout.
    if (shop) {
        auto* u = new QVBoxLayout(m_unfolded);
        u->setContentsMargins(0, 0, 0, 0);
        u->setSpacing(2);
        u->addLayout(row);
        m_memoId = shopLabel(QString(), QStringLiteral("memoIdLabel"));
        m_dateTime = shopLabel(QString(), QStringLiteral("memoDateTimeLabel"));
        u->addWidget(m_memoId);
        u->addWidget(m_dateTime);
    } else {
        m_unfolded->setLayout(row);
        row->setContentsMargins(0, 0, 0, 0);
    }
    v->addWidget(m_unfolded);
    // Starts folded, as m_shown starts false.
    refresh();
}

void MemoShopText::refresh()
{
    // Exactly one of the hint and the unfolded part is visible.
    m_foldHint->setVisible(!m_shown);
    m_unfolded->setVisible(m_shown);
    if (m_kind == Condition) {
        m_text->setText(printed(m_memo.condition()));
        return;
    }
    m_text->setText(printed(m_memo.shopInfo()));
    m_memoId->setText(QStringLiteral("Cash Memo ID: ") + m_memo.memoNumberText());
    // An English locale keeps the AM/PM marker in English whatever the system locale; the format
    // is two-digit day, month and year with 12-hour time.
    m_dateTime->setText(
        QStringLiteral("Date & Time: ")
        + QLocale(QLocale::English).toString(m_memo.memoDateTime(), QStringLiteral("dd-MM-yy hh:mm AP")));
}

bool MemoShopText::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_foldHint) {
            m_shown = true;
            refresh();
            // true consumes the tap so it goes no further.
            return true;
        }
        if (watched == m_text) {
            emit editRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
