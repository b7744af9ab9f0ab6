#pragma once

#include <QDialog>

class QComboBox;

/// "Select Expire Month": a year (2000 to 2100) above a month ("01" to "12"); "OK" keeps the pick, "Cancel"
/// changes nothing.
class MonthPickerDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kFirstYear = 2000;
    static constexpr int kLastYear = 2100;

    MonthPickerDialog(int year, int month, QWidget* parent = nullptr);

    int year() const;
    int month() const;
    void setYearMonth(int year, int month);

private:
    QComboBox* m_year;
    QComboBox* m_month;
};
