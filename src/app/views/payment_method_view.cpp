/*
 * Shows the Payment Method page through PagePlaceholder::build, with the page's title and a
 * one-line description of it.
 */
#include "views/payment_method_view.h"

#include "views/widgets/page_placeholder.h"

PaymentMethodView::PaymentMethodView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("paymentMethodView"));
    PagePlaceholder::build(this, QStringLiteral("Payment Method"),
                           QStringLiteral("The shop's payment methods and their running totals."));
}
