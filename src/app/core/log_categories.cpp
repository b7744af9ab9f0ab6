/*
 * Defines the categories declared in the headers, each a function returning its own static
 * category with a dotted name, so QT_LOGGING_RULES can switch one area or a whole prefix.
 */
#include "core/log_categories.h"

Q_LOGGING_CATEGORY(lcUpdate, "corvanta.update")
Q_LOGGING_CATEGORY(lcSession, "corvanta.session")
Q_LOGGING_CATEGORY(lcAccess, "corvanta.access")
Q_LOGGING_CATEGORY(lcShell, "corvanta.shell")
Q_LOGGING_CATEGORY(lcStaff, "corvanta.staff")
Q_LOGGING_CATEGORY(lcItems, "corvanta.items")
Q_LOGGING_CATEGORY(lcDashboard, "corvanta.dashboard")
Q_LOGGING_CATEGORY(lcCounter, "corvanta.counter")
Q_LOGGING_CATEGORY(lcPurchases, "corvanta.purchases")
Q_LOGGING_CATEGORY(lcCheckout, "corvanta.checkout")
Q_LOGGING_CATEGORY(lcSalesRecords, "corvanta.salesrecords")
Q_LOGGING_CATEGORY(lcMoney, "corvanta.money")
Q_LOGGING_CATEGORY(lcPrint, "corvanta.print")
Q_LOGGING_CATEGORY(lcScanner, "corvanta.scanner")
Q_LOGGING_CATEGORY(lcBackend, "corvanta.backend")
Q_LOGGING_CATEGORY(lcRealtime, "corvanta.backend.realtime")
Q_LOGGING_CATEGORY(lcLocalBackend, "corvanta.localbackend")

void installPlainLogPattern()
{
    // Drops Qt's default fields so each line is the message alone; it affects only lines logged
    // after the call.
    qSetMessagePattern(QStringLiteral("%{message}"));
}
