#pragma once

#include "dashboard/sales_ranking.h"

#include <QDialog>

class QRadioButton;

/// "Sales Ranking Arrange": the chart's arrangement (date or rank) and order. The choices stay the dialog's own
/// until "Apply".
class SalesRankingArrangeDialog : public QDialog
{
    Q_OBJECT
public:
    SalesRankingArrangeDialog(SalesRanking::Arrangement arrangement, bool ascending, QWidget* parent = nullptr);

    SalesRanking::Arrangement arrangement() const;
    bool ascending() const;

private:
    QRadioButton* m_date;
    QRadioButton* m_rank;
    QRadioButton* m_ascending;
    QRadioButton* m_descending;
};
