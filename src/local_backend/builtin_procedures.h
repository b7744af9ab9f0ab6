#pragma once

namespace localbackend {

class LocalBackend;

/// Registers every procedure and edge function the program calls, each area from its own file.
void registerBuiltinProcedures(LocalBackend& backend);

} // namespace localbackend
