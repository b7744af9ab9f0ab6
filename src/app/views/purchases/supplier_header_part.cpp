/*
 * Shows two read-only fields, Total MRP and the open list's company, and keeps that company in a
 * preference under the given key so it survives a restart. canAddCompany sets the company with the
 * first line and checks later items against it. showSavedCompany mirrors the preference, and
 * forgetCompany drops it after a save.
 */
#include "views/purchases/supplier_header_part.h"

#include "platform/preferences.h"
#include "purchases/purchase_lines.h"
#include "shared/amounts.h"
#include "ui/common/message_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>

SupplierHeaderPart::SupplierHeaderPart(Preferences& preferences, QString preferenceKey, QWidget* parent)
    : QWidget(parent)
    , m_prefs(preferences)
    , m_key(std::move(preferenceKey))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_totalMrp = new QLineEdit;
    m_totalMrp->setObjectName(QStringLiteral("purchaseTotalMrp"));
    m_totalMrp->setPlaceholderText(QStringLiteral("Total MRP"));
    m_totalMrp->setReadOnly(true);
    m_company = new QLineEdit;
    m_company->setObjectName(QStringLiteral("purchaseCompany"));
    m_company->setPlaceholderText(QStringLiteral("Company"));
    m_company->setReadOnly(true);
    row->addWidget(m_totalMrp);
    row->addWidget(m_company);
}

void SupplierHeaderPart::setTotalMrp(double totalMrp)
{
    m_totalMrp->setText(Amounts::moneyText(totalMrp));
}

// An empty list accepts any company and stores it. Otherwise the stored and the new company are
// compared after normalizeCompany, so exact spelling need not match. A mismatch shows a dialog and
// returns false.
bool SupplierHeaderPart::canAddCompany(const QString& company, bool listEmpty)
{
    if (listEmpty) {
        m_company->setText(company);
        m_prefs.setString(m_key, company);
        return true;
    }
    const QString stored = m_prefs.stringOr(m_key);
    if (PurchaseLines::normalizeCompany(stored) == PurchaseLines::normalizeCompany(company)) {
        m_company->setText(company);
        return true;
    }
    // The dialog is not awaited; the refusal returns at once.
    MessageDialog::inform(window(), QStringLiteral("Different Company"),
                          QStringLiteral("Only products from the same supplier/company can be added to one "
                                         "purchase.\n\nPlease complete the current purchase before starting another."));
    return false;
}

// Clearing for an empty list leaves the preference untouched.
void SupplierHeaderPart::showSavedCompany(bool listEmpty)
{
    if (listEmpty)
        m_company->clear();
    else
        m_company->setText(m_prefs.stringOr(m_key));
}

void SupplierHeaderPart::forgetCompany()
{
    m_prefs.remove(m_key);
}
