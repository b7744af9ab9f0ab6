/*
 * Drives the purchase pages through widgets found by object name. It builds kept list lines, types
 * into fields, and finds the visible dialogs and the snack bar's text.
 */
#include "purchase_page_steps.h"

#include "ui/common/message_dialog.h"
#include "ui/common/snack_bar.h"
#include "views/widgets/payment_method_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace purchasepage {

LineListEntry line(const QString& id, const QString& qty, const QString& mrp, const QString& tbuy)
{
    LineListEntry e;
    e.itemId = id;
    // The full name is the id followed by empty parentheses, for example "A1 ()" for id "A1".
    e.fullName = id + " ()";
    e.qty = qty;
    e.dialogMrp = mrp;
    e.tbuy = tbuy;
    e.currentHtl = "10";
    e.currentDpr = mrp;
    e.currentSfx = "20";
    return e;
}

QLineEdit* edit(QWidget* page, const char* name)
{
    return page->findChild<QLineEdit*>(QLatin1String(name));
}

void type(QWidget* page, const char* name, const QString& text)
{
    auto* e = edit(page, name);
    e->setFocus();
    // Selecting everything first makes the typed keys replace the field's old text instead of
    // adding to it.
    e->selectAll();
    QTest::keyClicks(e, text);
}

MessageDialog* visibleDialog(QWidget* page, const QString& title)
{
    for (auto* d : page->findChildren<MessageDialog*>())
        if (d->isVisible() && d->title() == title)
            return d;
    return nullptr;
}

PaymentMethodDialog* openMethodDialog(QWidget* page)
{
    QTest::mouseClick(page->findChild<QPushButton*>("purchaseMethodButton"), Qt::LeftButton);
    PaymentMethodDialog* d = nullptr;
    // The dialog may open only after the click returns, so the page's children are polled for up
    // to 5 s.
    if (!QTest::qWaitFor(
            [page, &d] {
                // The result is reset on each poll, and the last visible dialog among the children
                // is the one returned.
                d = nullptr;
                for (auto* c : page->findChildren<PaymentMethodDialog*>())
                    if (c->isVisible())
                        d = c;
                return d != nullptr;
            },
            5000))
        return nullptr;
    return d;
}

QString snack(QWidget* page)
{
    auto* s = SnackBar::shown(page);
    return s ? s->text() : QString();
}

} // namespace purchasepage
