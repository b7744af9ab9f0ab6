#pragma once

#include <array>
#include <string_view>

/// The platform plug-ins in the order the host registers them; each name is also the key under which
/// the engine hands out that plug-in's registrar.
inline constexpr std::array<std::string_view, 6> kPlatformPluginNames = {
    "AppLinksPlugin",   "FileSelectorPlugin", "BluetoothThermalPrinterPlugin",
    "ScreenInfoPlugin", "UrlLauncherPlugin",  "WindowManagerPlugin",
};
