#pragma once

// A money or stock save failing at each of its steps, for the tests that then run it again: the data rows naming
// where it fails and whether its stock step was done by then, and the failure set up on the local backend.

#include "local_backend/local_backend.h"

#include <QString>

namespace savefailures {

/// Columns "where" (QString) and "stockApplied" (bool), and a row for each step: the stock procedure `stockStep`,
/// the first and second payment booking, the invoice insert (with `invoiceStep`) and the clearing of the list.
void addRows(const QString& stockStep, bool invoiceStep);
/// Makes the server fail the save at `where`; false for "clear", which is the test's own to fail.
bool inject(localbackend::LocalBackend& server, const QString& where);

} // namespace savefailures
