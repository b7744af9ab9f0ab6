/*
 * Lets the user pick a year and a month from two combo boxes. Each item stores its number as item
 * data, and year() and month() read that data rather than the shown text. The constructor fills
 * both lists, connects OK to accept and Cancel to reject, and only then selects the given month
 * through setYearMonth, which clamps values out of range.
 */
#include "views/widgets/month_picker_dialog.h"

#include "ui/app_theme.h"
#include "ui/common/dialog_keys.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MonthPickerDialog::MonthPickerDialog(int year, int month, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("monthPickerDialog"));
    setWindowTitle(QStringLiteral("Select Expire Month"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Select Expire Month"));
    title->setObjectName(QStringLiteral("monthPickerTitle"));
    AppTheme::setRole(title, AppTheme::Role::pageHeading);
    layout->addWidget(title);
    m_year = new QComboBox;
    m_year->setObjectName(QStringLiteral("monthPickerYear"));
    // Each item stores its year as an int, and its index is year − kFirstYear, which setYearMonth
    // relies on.
    for (int y = kFirstYear; y <= kLastYear; ++y)
        m_year->addItem(QString::number(y), y);
    layout->addWidget(m_year);
    m_month = new QComboBox;
    m_month->setObjectName(QStringLiteral("monthPickerMonth"));
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')), m);
    layout->addWidget(m_month);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("monthPickerCancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("monthPickerOk"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Enter keeps the month shown; Cancel only when it has the focus.
    DialogKeys::install(this, ok);
    // Called last, once both boxes hold their items, since selecting an index in an empty box
    // would select nothing.
    setYearMonth(year, month);
}

int MonthPickerDialog::year() const
{
    return m_year->currentData().toInt();
}

int MonthPickerDialog::month() const
{
    return m_month->currentData().toInt();
}

void MonthPickerDialog::setYearMonth(int year, int month)
{
    // Values out of range land on the nearest end: 1995 selects 2000, 2150 selects 2100, month 0
    // selects "01" and month 13 selects "12".
    m_year->setCurrentIndex(qBound(0, year - kFirstYear, kLastYear - kFirstYear));
    m_month->setCurrentIndex(qBound(0, month - 1, 11));
}
