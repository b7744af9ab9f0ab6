/*
 * Builds a dialog with two independent radio choices, one for arrangement (date or rank) and one
 * for order (ascending or descending), checked at the start from the constructor's arguments.
 * Apply accepts and Cancel rejects the dialog. The dialog writes nothing back itself: the caller
 * reads arrangement() and ascending() afterwards, and both simply report which radio buttons are
 * checked at that moment.
 */
#include "views/widgets/sales_ranking_arrange_dialog.h"
#include "ui/app_theme.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

SalesRankingArrangeDialog::SalesRankingArrangeDialog(SalesRanking::Arrangement arrangement, bool ascending,
                                                     QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("salesRankingArrangeDialog"));
    setWindowTitle(QStringLiteral("Sales Ranking Arrange"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Sales Ranking Arrange"), this);
    AppTheme::setRole(title, AppTheme::Role::cardTitle);
    layout->addWidget(title);

    // Adds a bold section caption directly to the dialog's single column.
    const auto heading = [this, layout](const QString& text) {
        auto* l = new QLabel(text, this);
        AppTheme::setRole(l, AppTheme::Role::semiStrong);
        layout->addWidget(l);
    };
    // Creates a radio button, puts it in the given exclusive group and the column, and returns it
    // so the constructor can keep it for reading later.
    const auto choice = [this, layout](const QString& text, const QString& name, QButtonGroup* group) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(name);
        group->addButton(r);
        layout->addWidget(r);
        return r;
    };
    heading(QStringLiteral("Arrange By"));
    // Each pair gets its own button group. All four radios share this dialog as parent, so without
    // the groups Qt's auto-exclusivity would let only one of the four be checked at a time.
    auto* arrangeGroup = new QButtonGroup(this);
    m_date = choice(QStringLiteral("Date"), QStringLiteral("arrangeDateChoice"), arrangeGroup);
    m_rank = choice(QStringLiteral("Rank"), QStringLiteral("arrangeRankChoice"), arrangeGroup);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);
    heading(QStringLiteral("Order"));
    auto* orderGroup = new QButtonGroup(this);
    m_ascending = choice(QStringLiteral("Ascending"), QStringLiteral("orderAscendingChoice"), orderGroup);
    m_descending = choice(QStringLiteral("Descending"), QStringLiteral("orderDescendingChoice"), orderGroup);
    (arrangement == SalesRanking::Arrangement::Date ? m_date : m_rank)->setChecked(true);
    (ascending ? m_ascending : m_descending)->setChecked(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("arrangeCancelButton"));
    auto* apply = new QPushButton(QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("arrangeApplyButton"));
    // Being the default button, Apply also fires when Enter is pressed in the dialog.
    apply->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
}

SalesRanking::Arrangement SalesRankingArrangeDialog::arrangement() const
{
    // Only Rank is tested; any other state, including neither button checked, reads as Date.
    return m_rank->isChecked() ? SalesRanking::Arrangement::Rank : SalesRanking::Arrangement::Date;
}

bool SalesRankingArrangeDialog::ascending() const
{
    return m_ascending->isChecked();
}
