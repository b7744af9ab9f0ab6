#pragma once

#include <QWidget>

class Preferences;
class QLineEdit;

/// Total MRP and Company under the search of the purchase and return pages, and the supplier lock behind Company:
/// one list holds one supplier's items. The supplier of the open list is kept in a preference, so it survives a
/// restart with the list.
class SupplierHeaderPart : public QWidget
{
    Q_OBJECT
public:
    /// `preferenceKey` keeps the open list's supplier in `preferences`.
    SupplierHeaderPart(Preferences& preferences, QString preferenceKey, QWidget* parent = nullptr);

    QLineEdit* companyField() const { return m_company; }
    void setTotalMrp(double totalMrp);
    /// Whether an item of `company` may join the list; the first item of an empty list makes its supplier the
    /// list's. A refusal tells the user why.
    bool canAddCompany(const QString& company, bool listEmpty);
    /// Company after the list was read: empty for an empty list, else the kept supplier.
    void showSavedCompany(bool listEmpty);
    /// After a save: the next list starts without a supplier.
    void forgetCompany();

private:
    Preferences& m_prefs;
    QString m_key;
    QLineEdit* m_totalMrp = nullptr;
    QLineEdit* m_company = nullptr;
};
