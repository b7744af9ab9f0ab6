#include "views/widgets/item_card.h"

#include "backend/value_text.h"
#include "shared/amounts.h"
#include "shared/expiry_rule.h"
#include "shared/item_record.h"
#include "shared/sale_numbers.h"
#include "ui/app_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The dosage form stays whole up to this width while the name gives way ("Suspension", "Capsule").
constexpr int kFormKeepWidth = 120;

/// A one-line label that gives up width down to an ellipsis and shows as much of its text as fits, so a card
/// never grows wider than the result pane; text() keeps the whole text.
class ElidingLabel : public QLabel
{
public:
    /// keepWidth: the label shrinks below its whole text only down to this width (a short text never elides).
    explicit ElidingLabel(const QString& text = {}, int keepWidth = 0)
        : QLabel(text)
        , m_keepWidth(keepWidth)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setToolTip(text);
        // Cut with an ellipsis on purpose: layout checks must not take the shortened text for a clipped one.
        setProperty("elides", true);
    }

    QSize minimumSizeHint() const override
    {
        QSize s = QLabel::minimumSizeHint();
        const QMargins m = contentsMargins();
        const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("W\u2026")) + m.left() + m.right();
        s.setWidth(qMax(ellipsis, qMin(sizeHint().width(), m_keepWidth)));
        return s;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
        style()->drawItemText(&p, r, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown, foregroundRole());
    }

private:
    int m_keepWidth = 0;
};

QLabel* badge(const QString& text, const QString& fg, const QString& bg, const QString& objectName)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 3px; padding: 1px 4px; "
                                    "font-size: 11px; font-weight: bold;")
                         .arg(fg, bg));
    return l;
}

} // namespace

ItemCard::Options ItemCard::Options::stockList()
{
    Options o;
    o.layout = Layout::Stock;
    o.expiryMode = ExpiryRule::Mode::MonthOnly;
    o.expiredBadge = false;
    return o;
}

bool ItemCard::expired(const QVariantMap& record, const QDate& today, const Options& options)
{
    return ExpiryRule::isExpired(ItemRecord::text(record, QStringLiteral("cdt")), today, options.expiryMode);
}

bool ItemCard::lowStock(const QVariantMap& record, const Options& options)
{
    const QVariant stock = record.value(QStringLiteral("htl"));
    const QVariant alert = record.value(QStringLiteral("hal"));
    if (options.stockReading == Options::StockReading::WholeNumber)
        return Amounts::toInt(stock) <= Amounts::toInt(alert);
    return SaleNumbers::parseQty(ValueText::of(stock)).value_or(0.0)
        <= SaleNumbers::parseQty(ValueText::of(alert)).value_or(0.0);
}

QString ItemCard::stockText(const QVariantMap& record, const Options& options)
{
    const QVariant stock = record.value(QStringLiteral("htl"));
    switch (options.stockText) {
    case Options::StockText::WholeNumber:
        return QString::number(Amounts::toInt(stock));
    case Options::StockText::WithFraction:
        return Amounts::inputEcho(Amounts::toDouble(stock));
    case Options::StockText::AsStored:
        break;
    }
    return ValueText::of(stock);
}

ItemCard::ItemCard(const QVariantMap& record, const QDate& today, QWidget* parent)
    : ItemCard(record, today, Options::counter(), parent)
{
}

ItemCard::ItemCard(const QVariantMap& record, const QDate& today, const Options& options, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("itemCard"));
    setFixedHeight(kHeight);
    const auto t = [&](const char* key) { return ItemRecord::text(record, QString::fromLatin1(key)); };
    const bool stockLayout = options.layout == Options::Layout::Stock;
    const QString price = options.priceText == Options::PriceText::NumberText
        ? Amounts::cardPrice(record.value(QStringLiteral("dpr")))
        : t("dpr");

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 4);
    auto* left = new QVBoxLayout;
    left->setSpacing(1);

    auto* first = new QHBoxLayout;
    QString title = (t("ans") + u' ' + t("str")).trimmed();
    if (title.isEmpty())
        title = options.emptyName;
    auto* name = new ElidingLabel(title);
    name->setObjectName(QStringLiteral("cardName"));
    name->setStyleSheet(stockLayout ? QStringLiteral("font-size: 13pt; font-weight: bold;")
                                    : QStringLiteral("font-size: 16pt; font-weight: bold;"));
    first->setSpacing(0);
    first->addWidget(name);
    if (!stockLayout && !t("bfs").isEmpty()) {
        // One blank between the name and the form, as the title reads: "Napa 500 mg Tablet".
        auto* form = new ElidingLabel(u' ' + t("bfs"), kFormKeepWidth);
        form->setObjectName(QStringLiteral("cardForm"));
        form->setStyleSheet(QStringLiteral("font-size: 14pt; font-weight: 600;"));
        first->addWidget(form);
    }
    first->addStretch(1);
    left->addLayout(first);

    QLabel* priceLabel = nullptr;
    if (stockLayout) {
        QString line = QStringLiteral("%1 Tk <b>%2</b>")
                           .arg(price.toHtmlEscaped(), (t("bfs") + u' ' + t("siz")).trimmed().toHtmlEscaped());
        if (!t("jfx").isEmpty())
            line += u' ' + t("jfx").toHtmlEscaped();
        priceLabel = new QLabel(line);
    } else {
        priceLabel
            = new QLabel(QStringLiteral("%1 Tk <b>%2</b> %3")
                             .arg(price.toHtmlEscaped(), t("siz").trimmed().toHtmlEscaped(), t("unt").toHtmlEscaped()));
    }
    priceLabel->setObjectName(QStringLiteral("cardPrice"));
    left->addWidget(priceLabel);
    auto* company = new ElidingLabel(t("bbg"));
    company->setObjectName(QStringLiteral("cardCompany"));
    left->addWidget(company);
    auto* generic = new ElidingLabel(t("bgn"));
    generic->setObjectName(QStringLiteral("cardGeneric"));
    left->addWidget(generic);
    outer->addLayout(left, 1);

    m_expired = expired(record, today, options);
    m_lowStock = lowStock(record, options);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    m_memoBadge = badge(QStringLiteral("Already In Memo"), QStringLiteral("white"), QStringLiteral("red"),
                        QStringLiteral("cardMemoBadge"));
    m_memoBadge->setVisible(false);
    right->addWidget(m_memoBadge, 0, Qt::AlignRight);
    auto* expiry = new QLabel(t("cdt"));
    expiry->setObjectName(QStringLiteral("cardExpiry"));
    AppTheme::setRole(expiry, m_expired ? AppTheme::Role::alertText : AppTheme::Role::fineText);
    right->addWidget(expiry, 0, Qt::AlignRight);
    auto* stockRow = new QHBoxLayout;
    auto* stock = new QLabel(stockText(record, options));
    stock->setObjectName(QStringLiteral("cardStockQty"));
    stockRow->addWidget(stock);
    if (m_expired && options.expiredBadge)
        stockRow->addWidget(badge(ItemRecord::badgeText(ItemRecord::StockBadge::Expired), QStringLiteral("white"),
                                  QStringLiteral("red"), QStringLiteral("cardStock")));
    else if (m_lowStock)
        stockRow->addWidget(badge(ItemRecord::badgeText(ItemRecord::StockBadge::LowStock), QStringLiteral("black"),
                                  QStringLiteral("yellow"), QStringLiteral("cardStock")));
    else
        stockRow->addWidget(badge(ItemRecord::badgeText(ItemRecord::StockBadge::InStock), QStringLiteral("white"),
                                  QStringLiteral("green"), QStringLiteral("cardStock")));
    right->addLayout(stockRow);
    if (m_expired && options.expBadge)
        right->addWidget(badge(QStringLiteral("Exp"), QStringLiteral("white"), QStringLiteral("red"),
                               QStringLiteral("cardExpBadge")),
                         0, Qt::AlignRight);
    right->addStretch(1);
    if (options.bottomLine) {
        auto* small = new QLabel(
            QStringList { t("iid"), t("kdt"), Amounts::cardPrice(record.value(QStringLiteral("sfx"))) }.join(
                QStringLiteral("  ")));
        small->setObjectName(QStringLiteral("cardBottomLine"));
        small->setStyleSheet(QStringLiteral("color: #666; font-size: 9px;"));
        right->addWidget(small, 0, Qt::AlignRight);
    }
    outer->addLayout(right);
    setState(false, false);
}

void ItemCard::setState(bool selected, bool onMemo)
{
    m_selected = selected;
    m_onMemo = onMemo;
    m_memoBadge->setVisible(onMemo);
    const QString bg = selected ? QStringLiteral("rgba(0, 0, 255, 10%)") : QStringLiteral("white");
    const QString border = onMemo ? QStringLiteral("2px solid red")
        : selected                ? QStringLiteral("2px solid blue")
                                  : QStringLiteral("1px solid #ddd");
    setStyleSheet(QStringLiteral("#itemCard { background: %1; border: %2; border-radius: 6px; }").arg(bg, border));
}

void ItemCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}
