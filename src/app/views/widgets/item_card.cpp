#include "views/widgets/item_card.h"

#include "backend/value_text.h"
#include "shared/amounts.h"
#include "shared/expiry_rule.h"
#include "shared/item_record.h"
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
// The most of the card's width the item id takes in the small bottom line.
constexpr int kBottomIdWidth = 110;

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

QLabel* badge(const QString& text, const char* role, const QString& objectName)
{
    auto* l = new QLabel(text);
    l->setObjectName(objectName);
    AppTheme::setRole(l, role);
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

bool ItemCard::expired(const StockItem& item, const QDate& today, const Options& options)
{
    return ExpiryRule::isExpired(item.expiry, today, options.expiryMode);
}

bool ItemCard::lowStock(const StockItem& item, const Options& options)
{
    // A missing or unreadable figure counts as 0.
    const double stock = item.stock.value_or(0.0);
    const double alert = item.alertLevel.value_or(0.0);
    if (options.stockReading == Options::StockReading::WholeNumber)
        return Amounts::toInt(stock) <= Amounts::toInt(alert);
    return stock <= alert;
}

namespace {

/// A figure as the item's row held it; an item built without that text shows its number.
QString heldText(const QString& held, const std::optional<double>& value)
{
    return held.isEmpty() && value ? ValueText::of(QVariant(*value)) : held;
}

} // namespace

QString ItemCard::stockText(const StockItem& item, const Options& options)
{
    switch (options.stockText) {
    case Options::StockText::WholeNumber:
        return QString::number(Amounts::toInt(item.stock.value_or(0.0)));
    case Options::StockText::WithFraction:
        return Amounts::inputEcho(item.stock.value_or(0.0));
    case Options::StockText::AsStored:
        break;
    }
    return heldText(item.stockText, item.stock);
}

ItemCard::ItemCard(const StockItem& item, const QDate& today, QWidget* parent)
    : ItemCard(item, today, Options::counter(), parent)
{
}

ItemCard::ItemCard(const StockItem& item, const QDate& today, const Options& options, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("itemCard"));
    setFixedHeight(kHeight);
    const bool stockLayout = options.layout == Options::Layout::Stock;
    const QString price = options.priceText == Options::PriceText::NumberText
        ? Amounts::cardPrice(item.salePrice.value_or(0.0))
        : heldText(item.salePriceText, item.salePrice);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 4);
    auto* left = new QVBoxLayout;
    left->setSpacing(1);

    auto* first = new QHBoxLayout;
    QString title = (item.name + u' ' + item.strength).trimmed();
    if (title.isEmpty())
        title = options.emptyName;
    auto* name = new ElidingLabel(title);
    name->setObjectName(QStringLiteral("cardName"));
    AppTheme::setRole(name, stockLayout ? AppTheme::Role::panelTitle : AppTheme::Role::screenTitle);
    first->setSpacing(0);
    first->addWidget(name);
    if (!stockLayout && !item.form.isEmpty()) {
        // One blank between the name and the form, as the title reads: "Napa 500 mg Tablet".
        auto* form = new ElidingLabel(u' ' + item.form, kFormKeepWidth);
        form->setObjectName(QStringLiteral("cardForm"));
        AppTheme::setRole(form, AppTheme::Role::dialogHeading);
        first->addWidget(form);
    }
    first->addStretch(1);
    left->addLayout(first);

    QLabel* priceLabel = nullptr;
    if (stockLayout) {
        QString line = QStringLiteral("%1 Tk <b>%2</b>")
                           .arg(price.toHtmlEscaped(), (item.form + u' ' + item.size).trimmed().toHtmlEscaped());
        if (!item.priceNote.isEmpty())
            line += u' ' + item.priceNote.toHtmlEscaped();
        priceLabel = new QLabel(line);
    } else {
        priceLabel = new QLabel(
            QStringLiteral("%1 Tk <b>%2</b> %3")
                .arg(price.toHtmlEscaped(), item.size.trimmed().toHtmlEscaped(), item.unit.toHtmlEscaped()));
    }
    priceLabel->setObjectName(QStringLiteral("cardPrice"));
    left->addWidget(priceLabel);
    auto* company = new ElidingLabel(item.company);
    company->setObjectName(QStringLiteral("cardCompany"));
    left->addWidget(company);
    auto* generic = new ElidingLabel(item.genericName);
    generic->setObjectName(QStringLiteral("cardGeneric"));
    left->addWidget(generic);
    outer->addLayout(left, 1);

    m_expired = expired(item, today, options);
    m_lowStock = lowStock(item, options);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    m_memoBadge = badge(QStringLiteral("Already In Memo"), AppTheme::Role::alertBadge, QStringLiteral("cardMemoBadge"));
    m_memoBadge->setVisible(false);
    right->addWidget(m_memoBadge, 0, Qt::AlignRight);
    auto* expiry = new QLabel(item.expiry);
    expiry->setObjectName(QStringLiteral("cardExpiry"));
    AppTheme::setRole(expiry, m_expired ? AppTheme::Role::alertText : AppTheme::Role::fineText);
    right->addWidget(expiry, 0, Qt::AlignRight);
    auto* stockRow = new QHBoxLayout;
    auto* stock = new QLabel(stockText(item, options));
    stock->setObjectName(QStringLiteral("cardStockQty"));
    stockRow->addWidget(stock);
    if (m_expired && options.expiredBadge)
        stockRow->addWidget(badge(ItemRecord::badgeText(ItemRecord::StockBadge::Expired), AppTheme::Role::alertBadge,
                                  QStringLiteral("cardStock")));
    else if (m_lowStock)
        stockRow->addWidget(badge(ItemRecord::badgeText(ItemRecord::StockBadge::LowStock), AppTheme::Role::lowBadge,
                                  QStringLiteral("cardStock")));
    else
        stockRow->addWidget(badge(ItemRecord::badgeText(ItemRecord::StockBadge::InStock), AppTheme::Role::fineBadge,
                                  QStringLiteral("cardStock")));
    right->addLayout(stockRow);
    if (m_expired && options.expBadge)
        right->addWidget(badge(QStringLiteral("Exp"), AppTheme::Role::alertBadge, QStringLiteral("cardExpBadge")), 0,
                         Qt::AlignRight);
    right->addStretch(1);
    if (options.bottomLine) {
        auto* small = new QLabel;
        small->setObjectName(QStringLiteral("cardBottomLine"));
        AppTheme::setRole(small, AppTheme::Role::tinyText);
        small->ensurePolished();
        // An item id made of a long name is cut in its middle, so the column keeps its width and the buy price its
        // place; the whole line is the tooltip.
        const QString id = small->fontMetrics().elidedText(item.id, Qt::ElideMiddle, kBottomIdWidth);
        const QStringList parts { item.id, item.smallPrint, Amounts::cardPrice(item.buyPrice.value_or(0.0)) };
        small->setText(QStringList { id, parts.at(1), parts.at(2) }.join(QStringLiteral("  ")));
        if (id != item.id)
            small->setToolTip(parts.join(QStringLiteral("  ")));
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
    setProperty("selected", selected);
    setProperty("onMemo", onMemo);
    AppTheme::setRole(this, AppTheme::Role::itemCard);
}

void ItemCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}
