// The settings, per-user folders and autostart entry of the program.

#include "app/Settings.h"

#include "Caches.h"
#include "app/BrowserEmulation.h"
#include "app/PortalAddresses.h"
#include "app/Testing.h"
#include "platform/shell.h"

#include <ctime>
#include <cwctype>
#include <regex>
#include <vector>

namespace {

// The text buffer of ReadRegString: 127 characters and the terminator.
constexpr DWORD kStringCapacity = 128;
// Seven days in seconds, 604800, compared with the signed difference in IsStartupPromptDue.
constexpr std::int32_t kPromptInterval = 7 * 24 * 60 * 60;

AppConfig config;

// Each filled on first use on the GUI thread and kept.
struct SettingsCaches {
    std::wstring version;
    std::wstring clientId;
    std::wstring packageBaseName;
    // Kept apart from modulePath so that a failed read is not retried: GetModuleFileNameW
    // returning 0 still marks the empty path as read.
    bool modulePathRead = false;
    std::wstring modulePath;
    std::wstring exeFileName;
    std::wstring autostartCommand;
    std::string updateDirectory;
};
SettingsCaches caches;

const std::wstring& ModulePath() {
    if (!caches.modulePathRead) {
        // The path is read whole: a cut path would start nothing from the autostart entry.
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            DWORD length =
                GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            // A length below the buffer size means the whole path fit; a length equal to it means
            // the path was cut, so the buffer doubles (260, 520, and so on up to 66560), and at
            // 65536 characters or more whatever was returned is taken.
            if (length < buffer.size() || buffer.size() >= 65536) {
                caches.modulePath.assign(buffer.data(), length);
                break;
            }
            buffer.resize(buffer.size() * 2);
        }
        caches.modulePathRead = true;
    }
    return caches.modulePath;
}

// Filled again on each call while the stored value is still empty.
std::wstring CachedSetting(std::wstring& slot, const wchar_t* name) {
    // An absent setting costs a store read on every call until it appears; after that the first
    // non-empty value is kept.
    if (slot.empty())
        slot = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, name);
    return slot;
}

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

} // namespace

AppConfig& GetAppConfig() {
    return config;
}

std::wstring ReadRegString(HKEY root, const std::wstring& subKey, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    wchar_t buffer[kStringCapacity] = {};
    // The size is in bytes, 256: a 127-character text plus its terminator needs exactly 256 bytes,
    // while 128 characters need 258 and the query fails.
    DWORD size = sizeof buffer;
    // The value's type is not checked: a REG_DWORD 0 lands as zero bytes in the buffer and reads
    // as the empty string.
    LONG status = RegQueryValueExW(key, name.c_str(), nullptr, nullptr,
                                   reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(key);
    // A longer text is not read at all rather than cut: a shortened version or identifier
    // would look valid and be wrong.
    if (status != ERROR_SUCCESS)
        return {};
    size_t length = 0;
    // The scan stops at the buffer's end because a stored text need not carry its own terminator.
    while (length < kStringCapacity && buffer[length] != L'\0')
        ++length;
    return std::wstring(buffer, length);
}

DWORD ReadRegDword(const std::wstring& subKey, const std::wstring& name, DWORD fallback) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return fallback;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                   reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // Any other type, such as the text "1", gives the fallback even though the query itself
    // succeeded.
    return status == ERROR_SUCCESS && type == REG_DWORD ? value : fallback;
}

LONG WriteRegDword(const std::wstring& subKey, const std::wstring& name, DWORD value) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value);
    RegCloseKey(key);
    return status;
}

bool CheckInstallAndLoadSettings() {
    ConfigureBrowserEmulation();
    config.portalBase = kPortalBase;
    config.statisticsBase = kStatisticsBase;
    // A missing or non-number value gives 0xFFFFFFFF, which the cast turns into -1, the "ask"
    // setting.
    config.closeOption =
        static_cast<std::int32_t>(ReadRegDword(kSettingsKey, L"closeOption", 0xFFFFFFFF));
    // Both reads are made before the results are combined, so both settings are cached even when
    // the first is missing; writing "&&" between the calls would skip the version read.
    bool hasClientId = !GetClientIdSetting().empty();
    bool hasVersion = !GetVersionSetting().empty();
    return hasClientId && hasVersion;
}

std::wstring GetVersionSetting() {
    return CachedSetting(caches.version, L"version");
}

std::wstring GetClientIdSetting() {
    return CachedSetting(caches.clientId, L"clientId");
}

std::wstring GetPackageBaseName() {
    if (caches.packageBaseName.empty()) {
        // The dot before "exe" matches any character, and the ending is case-sensitive.
        static const std::wregex pattern(L"(.+).exe$");
        std::wstring name = ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"packageName");
        std::wsmatch match;
        // regex_match must match the whole name, so "setup.exe.txt" fails, and ".exe" fails
        // because the group and the dot each need a character of their own.
        if (std::regex_match(name, match, pattern))
            caches.packageBaseName = match[1].str();
    }
    return caches.packageBaseName;
}

std::wstring GetExeFileName() {
    if (caches.exeFileName.empty()) {
        const std::wstring& path = ModulePath();
        size_t separator = path.find_last_of(L"\\/");
        caches.exeFileName = separator == std::wstring::npos ? path : path.substr(separator + 1);
    }
    return caches.exeFileName;
}

std::wstring GetAutostartCommand() {
    if (caches.autostartCommand.empty())
        caches.autostartCommand = L"\"" + ModulePath() + L"\" /hide";
    return caches.autostartCommand;
}

std::string GetDataDirectory() {
    // On success the path goes into config.dataDirectory rather than the caches, so the running
    // configuration shows it.
    if (config.dataDirectory.empty()) {
        char folder[MAX_PATH] = {};
        if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_LOCAL_APPDATA, TRUE))
            return {}; // asked again next time
        std::string directory = std::string(folder) + "/QuorvanBrowser";
        CreateDirectoryA(directory.c_str(), nullptr); // an existing folder is fine
        config.dataDirectory = directory;
    }
    return config.dataDirectory;
}

std::string GetUpdateDirectory() {
    if (caches.updateDirectory.empty()) {
        // Without a data directory there is no update folder either (rather than "/Update").
        std::string data = GetDataDirectory();
        if (data.empty())
            return {};
        caches.updateDirectory = data + "/Update";
        // Its result is ignored: when the folder already exists the call fails and the path is
        // still returned.
        CreateDirectoryA(caches.updateDirectory.c_str(), nullptr);
    }
    return caches.updateDirectory;
}

void StoreCloseOption(std::int32_t option) {
    // The write's status is ignored, so the running program follows the choice even when the store
    // cannot be written.
    WriteRegDword(kSettingsKey, L"closeOption", static_cast<DWORD>(option));
    config.closeOption = option;
}

bool IsAutostartEnabled() {
    // The stored text must have the same length as this program's command, so a value without the
    // switch or without the quotes does not count.
    return EqualIgnoringCase(ReadRegString(HKEY_CURRENT_USER, kRunKey, kAutostartValueName),
                             GetAutostartCommand());
}

LONG SetAutostart(bool on) {
    HKEY key = nullptr;
    if (on) {
        LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                      &key, nullptr);
        if (status != ERROR_SUCCESS)
            return status;
        std::wstring command = GetAutostartCommand();
        status = RegSetValueExW(key, kAutostartValueName, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return status;
    }
    // When the Run key does open, the result is RegDeleteValueW's status, so a missing value gives
    // ERROR_FILE_NOT_FOUND rather than -1.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return -1;
    LONG status = RegDeleteValueW(key, kAutostartValueName);
    RegCloseKey(key);
    return status;
}

bool IsStartupPromptDue() {
    // An absent value gives 0xFFFFFFFF, read as -1. That is not the "never" value 0, so the time
    // check below decides.
    auto last = static_cast<std::int32_t>(ReadRegDword(kSettingsKey, L"startupTips", 0xFFFFFFFF));
    if (last == 0)
        return false;
    // Seconds as the 32-bit signed numbers they are stored as; the difference wraps the same.
    auto now = static_cast<std::uint32_t>(std::time(nullptr));
    // With last = -1 the difference is now + 1, far past 604800 for any present-day clock, so an
    // absent value counts as due; a value one day ahead gives -86400 and is not due.
    auto elapsed = static_cast<std::int32_t>(now - static_cast<std::uint32_t>(last));
    return elapsed >= kPromptInterval;
}

void ResetSettingsCaches() {
    config = AppConfig{};
    caches = SettingsCaches{};
}

void ResetAppCachesForTesting() {
    ResetSettingsCaches();
    ResetAddressCaches();
}
