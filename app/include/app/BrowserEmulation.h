#pragma once
// Registers the program for the browser engine's current mode: the engine's major version
// times 1000, under the program's file name. Writes only when the stored number differs.

#include "platform/types.h"

inline constexpr wchar_t kEngineVersionKey[] = L"SOFTWARE\\Microsoft\\Internet Explorer";
inline constexpr wchar_t kBrowserEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The status of the write, or 0 when nothing had to be written.
LONG ConfigureBrowserEmulation();
