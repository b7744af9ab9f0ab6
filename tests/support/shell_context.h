#pragma once

#include "app_context.h"
#include "fake_scanner_bridge.h"
#include "layout/app_shell.h"
#include "temp_preferences.h"

/// The services of a main frame shown without a backend: a store of the test's own, no client (every call fails as
/// not connected), a scanner bridge that does nothing.
struct ShellContext
{
    TempPreferences store;
    FakeScannerBridge bridge;
    AppContext context { AppContext::Parts { .preferences = &store.prefs, .scannerBridge = &bridge } };
};

/// A main frame over a ShellContext of its own, shown at `size`.
struct ShownShell
{
    explicit ShownShell(const QSize& size = QSize(1000, 800))
    {
        shell.resize(size);
        shell.show();
    }
    ShellContext services;
    AppShell shell { services.context };
};
