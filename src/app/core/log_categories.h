#pragma once

#include "common/log_categories.h"
#include "core_export.h"

#include <QLoggingCategory>

/// A category as the feature that runs a shared routine hands it over (`&lcPurchases`), so that the routine's
/// lines are the feature's.
using LogCategory = const QLoggingCategory& (*)();

// One logging category per area of the program (the local server's and the line pattern are in
// common/log_categories.h). Lines are printed as their text alone (see installPlainLogPattern), and
// QT_LOGGING_RULES switches them: "corvanta.*=false" silences the program, "corvanta.session=true" brings
// one area back. Never log a token, password or key.
CORVANTA_CORE_EXPORT const QLoggingCategory& lcUpdate(); // corvanta.update: version checks, update gate
CORVANTA_CORE_EXPORT const QLoggingCategory& lcSession(); // corvanta.session: session stop, account switch
CORVANTA_CORE_EXPORT const QLoggingCategory& lcAccess(); // corvanta.access: access checks, roles
CORVANTA_CORE_EXPORT const QLoggingCategory& lcShell(); // corvanta.shell: pages and routes
CORVANTA_CORE_EXPORT const QLoggingCategory& lcStaff(); // corvanta.staff: staff accounts
CORVANTA_CORE_EXPORT const QLoggingCategory& lcItems(); // corvanta.items: adding and editing items
CORVANTA_CORE_EXPORT const QLoggingCategory& lcDashboard(); // corvanta.dashboard: dashboard loads and charts
CORVANTA_CORE_EXPORT const QLoggingCategory& lcCounter(); // corvanta.counter: the memo and item search
CORVANTA_CORE_EXPORT const QLoggingCategory& lcPurchases(); // corvanta.purchases: purchase, return and transfer lists
CORVANTA_CORE_EXPORT const QLoggingCategory& lcCheckout(); // corvanta.checkout: saving a sale, payments
CORVANTA_CORE_EXPORT const QLoggingCategory& lcSalesRecords(); // corvanta.salesrecords: saved memos, returns
CORVANTA_CORE_EXPORT const QLoggingCategory& lcMoney(); // corvanta.money: dues, cash and other money actions
CORVANTA_CORE_EXPORT const QLoggingCategory& lcPrint(); // corvanta.print: printers, receipts, labels
CORVANTA_CORE_EXPORT const QLoggingCategory& lcScanner(); // corvanta.scanner: the phone scanner bridge
CORVANTA_CORE_EXPORT const QLoggingCategory& lcBackend(); // corvanta.backend: connection and channels
CORVANTA_CORE_EXPORT const QLoggingCategory& lcRealtime(); // corvanta.backend.realtime: the socket itself
