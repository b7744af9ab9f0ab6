#pragma once

class QWidget;

/// What the engine looks for in the application module when it is embedded in a host window: an
/// entry that builds the module's root view, without running an event loop of its own (the host's
/// message loop drives Qt). Arguments: argc/argv as for QApplication (kept alive by the engine) and
/// the module's data folder.
using CorvantaRootViewEntry = QWidget* (*)(int argc, char** argv, const char* dataDir);

/// The entry the engine resolves when the host names none.
inline constexpr char kDefaultModuleEntry[] = "corvanta_app_root_view";
