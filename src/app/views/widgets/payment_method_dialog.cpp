#include "views/widgets/payment_method_dialog.h"

#include "counter/amounts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

PaymentMethodDialog::PaymentMethodDialog(const QList<QVariantMap>& methods, const PaymentSplit& split,
                                         double paidAmount, double payable, QWidget* parent)
    : QDialog(parent)
    , m_methods(methods)
    , m_payable(Amounts::cleanSale(payable))
{
    setObjectName(QStringLiteral("paymentMethodDialog"));
    setWindowTitle(QStringLiteral("Payment Method"));
    setModal(true);
    setFixedWidth(350);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Payment Method"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold;"));
    layout->addWidget(title);

    auto* rows = new QGridLayout;
    int r = 0;
    for (const QVariantMap& m : m_methods) {
        const QString key = m.value(QStringLiteral("method_key")).toString();
        double first = 0;
        if (const auto a = PaymentSplitService::amountOf(split, key))
            first = *a;
        else if (key == QStringLiteral("cash"))
            first = paidAmount;
        auto* name = new QLabel(m.value(QStringLiteral("method_name")).toString());
        auto* input = new QLineEdit(Amounts::numberText(Amounts::cleanSale(first)));
        input->setObjectName(QStringLiteral("methodInput_") + key);
        input->setAlignment(Qt::AlignRight);
        input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        input->setMaximumWidth(140);
        connect(input, &QLineEdit::textChanged, this, &PaymentMethodDialog::recompute);
        rows->addWidget(name, r, 0);
        rows->addWidget(input, r, 1, Qt::AlignRight);
        m_inputs << input;
        ++r;
    }
    layout->addLayout(rows);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    auto* totals = new QFormLayout;
    m_payableValue = new QLabel;
    m_payableValue->setObjectName(QStringLiteral("dialogPayable"));
    m_paidValue = new QLabel;
    m_paidValue->setObjectName(QStringLiteral("dialogPaid"));
    m_dueValue = new QLabel;
    m_dueValue->setObjectName(QStringLiteral("dialogDue"));
    for (QLabel* l : { m_payableValue, m_paidValue, m_dueValue })
        l->setAlignment(Qt::AlignRight);
    auto* paidLabel = new QLabel(QStringLiteral("Paid:"));
    paidLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_paidValue->setStyleSheet(QStringLiteral("font-weight: bold;"));
    totals->addRow(QStringLiteral("Payable:"), m_payableValue);
    totals->addRow(paidLabel, m_paidValue);
    totals->addRow(QStringLiteral("Due:"), m_dueValue);
    layout->addLayout(totals);

    m_error = new QLabel(QStringLiteral("Total payment cannot exceed payable."));
    m_error->setObjectName(QStringLiteral("dialogError"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    // The warning's line stays reserved while it is hidden, so the dialog does not jump when it comes and goes.
    QSizePolicy keep = m_error->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_error->setSizePolicy(keep);
    layout->addWidget(m_error);

    auto* buttons = new QDialogButtonBox;
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("dialogOk"));
    // A style of the application may paint every button alike: a disabled OK must look disabled.
    m_ok->setStyleSheet(QStringLiteral("QPushButton:disabled { color: #9e9e9e; background: #eeeeee; "
                                       "border: 1px solid #e0e0e0; }"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (canAccept())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    recompute();
}

PaymentSplit PaymentMethodDialog::split() const
{
    PaymentSplit out;
    for (int i = 0; i < m_methods.size(); ++i)
        out.append({ m_methods.at(i).value(QStringLiteral("method_key")).toString(),
                     Amounts::cleanSale(Amounts::parseOr(m_inputs.at(i)->text(), 0.0)) });
    return out;
}

double PaymentMethodDialog::total() const
{
    QStringList texts;
    for (const QLineEdit* input : m_inputs)
        texts << input->text();
    return PaymentSplitService::fieldTotal(texts, &Amounts::cleanSale);
}

bool PaymentMethodDialog::canAccept() const
{
    const double t = total();
    return std::isfinite(t) && t <= m_payable;
}

void PaymentMethodDialog::recompute()
{
    const double t = total();
    m_payableValue->setText(Amounts::numberText(m_payable));
    m_paidValue->setText(Amounts::numberText(t));
    m_dueValue->setText(Amounts::numberText(Amounts::cleanSale(std::max(m_payable - t, 0.0))));
    const bool ok = canAccept();
    m_error->setVisible(!ok);
    m_ok->setEnabled(ok);
}
