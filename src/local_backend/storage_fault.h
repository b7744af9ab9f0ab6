#pragma once

#include "local_backend/local_backend.h"

#include "common/sqlite_db.h"

#include <QString>

#include <exception>

namespace localbackend {

/// Failures of the data file itself (damaged, unreadable, unwritable, a full disk) are the server's, never the
/// caller's: they are answered with a 5xx that says so and written to the console with the file's name and what to
/// do. A file found damaged takes no more changes until it is opened again and passes its check.
namespace StorageFault {

/// The answer for a storage fault met while serving a request (500; XX001 when the file is damaged, 58030 when it
/// could not be read or written, 53100 when the disk is full), after a line on the console. A damaged file is
/// remembered, so that `refusesWrites` holds for it from then on.
Fault answer(const SqliteError& error);
/// The answer for any failure a handler did not expect: a storage fault as `answer` gives it, anything else 500
/// (XX000) with its text, each with a line on the console.
Fault unexpected(const std::exception& error);

/// Whether a damage of this file was met since it last passed its check: every change to it is then refused.
bool refusesWrites(const QString& file);
/// The refusal of a change to a file found damaged, unsent to the file.
Fault writeRefusal();
/// The file passed its check (or was made anew): it takes changes again.
void forget(const QString& file);

/// What to do about a damaged file, named in full: said at start-up and on the console.
QString advice(const QString& file);

} // namespace StorageFault

} // namespace localbackend
