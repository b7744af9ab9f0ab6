/*
 * Builds the data rows that name each save step that can fail, and injects the matching server
 * failure for a row's `where`.
 */
#include "save_failures.h"

#include <QTest>

namespace savefailures {

void addRows(const QString& stockStep, bool invoiceStep)
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("stockApplied");
    // stockApplied is false only for the stock step and true for every step after it.
    QTest::newRow("stock step") << stockStep << false;
    QTest::newRow("first booking") << "booking1" << true;
    QTest::newRow("second booking") << "booking2" << true;
    if (invoiceStep)
        QTest::newRow("invoice insert") << "cli_invoice" << true;
    QTest::newRow("clearing the list") << "clear" << true;
}

bool inject(localbackend::LocalBackend& server, const QString& where)
{
    // Clearing the list has no server failure to inject, so false tells the caller that nothing
    // was injected.
    if (where == "clear")
        return false;
    if (where == "booking1")
        server.injectError("increment_client_payment_method", "method locked", 409, 1);
    else if (where == "booking2")
        server.injectError("increment_client_payment_method", "method locked", 409, 2);
    else if (where == "cli_invoice")
        server.injectTableWriteError("cli_invoice", "invoice table is down", 503);
    else
        server.injectError(where, "stock is locked", 409);
    return true;
}

} // namespace savefailures
