#pragma once
// The program's settings in the settings store, its per-user folders and its autostart entry.
// The installer writes the settings first; the program reads them, keeps them for the life of
// the process and writes back only the user's choices. Every failure reads as the default.

#include "platform/registry.h"

#include <cstdint>
#include <string>

inline constexpr wchar_t kSettingsKey[] = L"Software\\TarselTech\\QuorvanBrowser";
inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kAutostartValueName[] = L"QuorvanBrowser";

// The process-wide configuration, built by the install check.
struct AppConfig {
    std::wstring portalBase;       // scheme and host of the portal web site
    std::wstring statisticsBase;   // scheme and host of the service host (updates, statistics)
    std::string dataDirectory;     // the per-user data folder; empty until first asked for
    std::int32_t closeOption = -1; // -1 ask, 0 hide to the tray, 1 exit
};

AppConfig& GetAppConfig();

// Reads a text value of at most 127 characters; anything missing, unreadable or longer reads
// as the empty string.
std::wstring ReadRegString(HKEY root, const std::wstring& subKey, const std::wstring& name);
// Reads a number under HKEY_CURRENT_USER; `fallback` unless the value is a REG_DWORD.
DWORD ReadRegDword(const std::wstring& subKey, const std::wstring& name, DWORD fallback);
// Writes a number under HKEY_CURRENT_USER, creating the key; returns the store's status.
LONG WriteRegDword(const std::wstring& subKey, const std::wstring& name, DWORD value);

// Configures the browser engine, sets the base addresses, caches "closeOption"; false when
// "clientId" or "version" is missing (the installation is damaged).
bool CheckInstallAndLoadSettings();

std::wstring GetVersionSetting();
std::wstring GetClientIdSetting();
// "packageName" without its ".exe" ending; empty when it has no such ending.
std::wstring GetPackageBaseName();
// The program's file name, without its folder.
std::wstring GetExeFileName();
// The quoted program path followed by " /hide".
std::wstring GetAutostartCommand();
// <per-user data folder>/QuorvanBrowser, created if missing; empty when the folder is unknown.
std::string GetDataDirectory();
// <data directory>/Update, created if missing; empty while the data directory is unknown.
std::string GetUpdateDirectory();

// Stores "closeOption" and updates the running configuration in the same step.
void StoreCloseOption(std::int32_t option);

// True when the autostart entry holds exactly this program's command (letter case aside).
bool IsAutostartEnabled();
// Writes (true) or removes (false) the autostart entry; returns the store's status, or -1 when
// the Run key cannot be opened for removal.
LONG SetAutostart(bool on);
// True unless "startupTips" is 0 or was set less than seven days ago.
bool IsStartupPromptDue();
