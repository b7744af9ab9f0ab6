#pragma once

// Steps on the purchase pages (Add Purchase, Purchase Return) that their tests share: a kept list line, typing into
// a field, the visible message dialog, the payment-method dialog and the snack bar's text.

#include "db/line_list_store.h"

#include <QString>

class MessageDialog;
class PaymentMethodDialog;
class QLineEdit;
class QWidget;

namespace purchasepage {

/// A kept list line of `id`: stock 10, buying price 20, its price `mrp` both as typed and as stored.
LineListEntry line(const QString& id, const QString& qty, const QString& mrp, const QString& tbuy = "0");

QLineEdit* edit(QWidget* page, const char* name);
/// Replaces the field's text by typing `text`.
void type(QWidget* page, const char* name, const QString& text);
/// The page's visible message dialog titled `title`, or nullptr.
MessageDialog* visibleDialog(QWidget* page, const QString& title);
/// Presses the method button and waits up to 5 s for the payment-method dialog; nullptr when none shows.
PaymentMethodDialog* openMethodDialog(QWidget* page);
/// The text of the page's snack bar, or an empty text when none shows.
QString snack(QWidget* page);

} // namespace purchasepage
