#pragma once

// The demo shop seeded once per test process and handed to each test as a copy. Seeding it is most of what a test
// of the shop used to spend starting up (hundreds of rows and procedure calls, the item dictionary generated anew);
// copying the data folder seeding left behind takes a few milliseconds. A server started on the copy opens it as a
// restarted server opens its folder, so every test begins from the same rows as before, byte for byte.
//
// Within one process every copy shares the template's keys, account and staff ids and seeding times; each server
// still runs on a port and in a folder of its own. A new template is seeded when the date changes, since the seeded
// expiry, purchase and sale dates count from today.

#include "local_backend/local_backend.h"

#include <QString>

namespace demoshoptemplate {

/// Fills `options.dataDir` with the data folder of a server seeded with `options`' demo shop (its e-mail, password,
/// password rounds, past sales and long names), before a server starts on it; the shop is seeded into a template
/// the first time these options ask for it. A folder that already holds a server's files is left as it is (its
/// server then seeds the shop itself where it is missing). False with the reason in `error` when a file cannot be
/// copied.
bool copyTo(const localbackend::LocalBackend::Options& options, QString* error = nullptr);

} // namespace demoshoptemplate
