#include "views/widgets/payment_method_rows.h"

#include "ui/common/grow_to_fit.h"
#include "ui/common/wrap_label.h"
#include "views/widgets/money_page_parts.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Between a name and its field, beside it or above it.
constexpr int kGap = 6;

/// One method: its name beside its field while the name fits on one line there, else above it.
class MethodRow : public QWidget
{
public:
    MethodRow(const QString& key, const QString& name, QWidget* parent)
        : QWidget(parent)
        , m_label(new WrapLabel(name, 0, this))
        , m_field(new QLineEdit(this))
    {
        m_label->setObjectName(QStringLiteral("methodAmountLabel_") + key);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_field->setFixedWidth(PaymentMethodRows::kFieldWidth);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QLineEdit* field() const { return m_field; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int fieldHeight = this->fieldHeight();
        if (beside(width))
            return std::max(fieldHeight, m_label->heightForWidth(nameWidth(width)));
        return m_label->heightForWidth(width) + kGap + fieldHeight;
    }
    QSize sizeHint() const override
    {
        const int width = m_label->sizeHint().width() + kGap + m_field->width();
        return { width, heightForWidth(width) };
    }
    // The height a row needs follows its width (heightForWidth); at the least it holds its field.
    QSize minimumSizeHint() const override { return { m_field->width(), fieldHeight() }; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int fieldHeight = this->fieldHeight();
        if (beside(width())) {
            m_label->setGeometry(0, 0, nameWidth(width()), height());
            m_field->setGeometry(width() - m_field->width(), (height() - fieldHeight) / 2, m_field->width(),
                                 fieldHeight);
        } else {
            const int nameHeight = m_label->heightForWidth(width());
            m_label->setGeometry(0, 0, width(), nameHeight);
            m_field->setGeometry(width() - m_field->width(), nameHeight + kGap, m_field->width(), fieldHeight);
        }
    }

private:
    // A dialog may fix its fields' size.
    int fieldHeight() const
    {
        return std::clamp(m_field->sizeHint().height(), m_field->minimumHeight(), m_field->maximumHeight());
    }
    int nameWidth(int width) const { return std::max(1, width - kGap - m_field->width()); }
    bool beside(int width) const { return m_label->shownLines(nameWidth(width)).size() <= 1; }

    WrapLabel* m_label;
    QLineEdit* m_field;
};

} // namespace

PaymentMethodRows::PaymentMethodRows(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentMethodRows"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Two long names one under the other still read as two: each row keeps a gap to the next.
    m_column->setSpacing(10);
    // Room to spare stays under the rows, not between a name and its field.
    m_column->addStretch(1);
    // The dialog grows to the height its names take at its width.
    GrowToFit::watch(this);
}

QLineEdit* PaymentMethodRows::addRow(const QString& key, const QString& name)
{
    auto* row = new MethodRow(key, name, this);
    m_column->insertWidget(m_column->count() - 1, row);
    return row->field();
}

void PaymentMethodRows::clear()
{
    // Out of the tree at once, so a search by name finds only the new rows; the closing stretch stays.
    MoneyPageParts::takeOutWidgets(m_column, 1);
}

int PaymentMethodRows::count() const
{
    return m_column->count() - 1;
}
