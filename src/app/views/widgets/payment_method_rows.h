#pragma once

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

/// One row per payment method: the method's whole name and the field its amount goes into. A name that fits on one
/// line stands beside its field; a longer one takes the row's whole width, wrapped into as many lines as it needs,
/// with its field under it. A name never widens the row, so however long a shop names its methods every field
/// stays in sight and reads which method it is for, and the dialog grows to show every line (GrowToFit). The money
/// dialogs and the payment split dialog lay their methods out with it.
class PaymentMethodRows : public QWidget
{
    Q_OBJECT
public:
    /// The width of a field unless a dialog asks for another.
    static constexpr int kFieldWidth = 140;

    explicit PaymentMethodRows(QWidget* parent = nullptr);

    /// Adds a row for the method `key` named `name`, and returns its new empty field (kFieldWidth wide). The name's
    /// label is called "methodAmountLabel_" followed by the key.
    QLineEdit* addRow(const QString& key, const QString& name);
    /// Removes every row.
    void clear();
    int count() const;

private:
    QVBoxLayout* m_column;
};
