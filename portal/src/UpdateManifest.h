#pragma once

#include <json/value.h>

#include <filesystem>
#include <optional>
#include <string>

namespace Portal {

// What the update API offers. "status" and "forceUpdate" are kept as JSON values and sent as
// given, so a tester can serve any shape a client must cope with (1, "1", true, 2...).
struct UpdateManifest {
    std::string version = "1.0.0";
    std::string releaseDate = "2024-06-01";
    std::string updateLog = "1. 新增频道收藏与观看历史\n2. 搜索支持中文关键字\n3. 修复若干问题";
    std::string installerUrl;            // empty: the service host's own download address
    std::filesystem::path installerFile; // empty: a generated demo installer
    bool installerRedirect = false;      // offer the installer behind one 302 hop
    Json::Value forceUpdate = 0;
    Json::Value status = Json::nullValue; // null: 1 when the client is older, else 0
    std::string sha256;                   // empty: the digest of the served installer
};

// Reads a manifest file (a JSON object with the members above) over the defaults. A relative
// "installerFile" is taken from the manifest's folder.
bool LoadManifestFile(const std::filesystem::path& file, UpdateManifest& manifest,
                      std::string& error);

// Command-line text for "status" and "forceUpdate": JSON when it parses, else a string.
Json::Value JsonFromOption(const std::string& text);

// Numeric comparison of dotted versions ("1.10" is newer than "1.9"); missing parts are 0 and
// a part that is not a number compares as text. Negative, zero or positive like strcmp.
int CompareVersions(const std::string& a, const std::string& b);

// The installer the service host serves.
struct Installer {
    std::string fileName; // "setup-" + version + ".exe"
    std::string bytes;
    std::string sha256;
};
std::optional<Installer> LoadInstaller(const UpdateManifest& manifest, std::string& error);

// The answer to an update request from a client of the given product and version.
// serviceBase is the service host's own address ("http://127.0.0.1:port").
Json::Value BuildUpdateAnswer(const UpdateManifest& manifest, const Installer& installer,
                              const std::string& serviceBase, const std::string& productId,
                              const std::string& clientVersion);

// The address a client is sent to for the installer (direct, or the redirecting one).
std::string InstallerAddress(const UpdateManifest& manifest, const Installer& installer,
                             const std::string& serviceBase);

// Path of the redirecting download address.
inline constexpr const char* kLatestInstallerPath = "/download/latest";

std::string ToJsonText(const Json::Value& value, bool pretty = false);

} // namespace Portal
