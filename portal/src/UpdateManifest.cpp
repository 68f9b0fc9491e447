/*
 * Loads the update manifest from a JSON file, prepares the installer bytes it refers to, and
 * builds the update-API answer. LoadManifestFile fills an UpdateManifest, and LoadInstaller,
 * InstallerAddress and BuildUpdateAnswer then read it. LoadInstaller uses a generated shell script
 * when no file is named. BuildUpdateAnswer compares the client version with CompareVersions. When
 * an update applies or the manifest fixes the status, it adds a recordset with the address and
 * hash. ToJsonText writes every reply as unescaped UTF-8 JSON.
 */
#include "UpdateManifest.h"

#include <json/reader.h>
#include <json/writer.h>

#include "Hashing.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace Portal {

namespace {

// Only bad() counts as a read failure, so an empty file reads as "".
std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

// A missing member leaves target untouched and succeeds, so earlier defaults survive. A present
// member that is not a string fails with a message naming it.
bool ReadStringMember(const Json::Value& object, const char* name, std::string& target,
                      std::string& error) {
    if (!object.isMember(name))
        return true;
    const Json::Value& value = object[name];
    if (!value.isString()) {
        error = std::string("\"") + name + "\" must be a string";
        return false;
    }
    target = value.asString();
    return true;
}

// A demo installer of a realistic size, so a client's progress bar has something to show. It
// is a shell script that only prints a line: nothing that runs it can be harmed.
std::string DemoInstaller(const std::string& version) {
    // Filler lines are appended until the text reaches at least 512 KiB, so the last line may take
    // it slightly past that size.
    std::string text = "#!/bin/sh\necho \"Quorvan demo installer " + version + "\"\nexit 0\n";
    const std::string filler = "# demo payload: this line only gives the download its size.\n";
    while (text.size() < 512 * 1024)
        text += filler;
    return text;
}

// Splits the leading part of a version ("10" of "10.2") off the rest.
std::string NextPart(const std::string& version, size_t& pos) {
    // Past the end it returns "0", so "1.2" and "1.2.0" compare as equal. For "10.2" starting at
    // 0, it returns "10" and moves pos to 3, then returns "2" and moves pos to 4.
    if (pos >= version.size())
        return "0";
    const size_t dot = version.find('.', pos);
    std::string part =
        version.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    pos = dot == std::string::npos ? version.size() : dot + 1;
    return part;
}

bool IsNumber(const std::string& text) {
    // The nine-digit limit keeps stoi from overflowing. Longer runs of digits compare as text
    // instead.
    return !text.empty() && text.size() < 10 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool LoadManifestFile(const std::filesystem::path& file, UpdateManifest& manifest,
                      std::string& error) {
    const auto text = ReadFile(file);
    if (!text) {
        error = "cannot read " + file.string();
        return false;
    }
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string parseError;
    if (!reader->parse(text->data(), text->data() + text->size(), &root, &parseError) ||
        !root.isObject()) {
        error = file.string() + " is not a JSON object " + parseError;
        return false;
    }
    std::string installerFile;
    // Stops at the first member of the wrong type and prefixes the error with the file name.
    if (!ReadStringMember(root, "version", manifest.version, error) ||
        !ReadStringMember(root, "releaseDate", manifest.releaseDate, error) ||
        !ReadStringMember(root, "updateLog", manifest.updateLog, error) ||
        !ReadStringMember(root, "installerUrl", manifest.installerUrl, error) ||
        !ReadStringMember(root, "installerFile", installerFile, error) ||
        !ReadStringMember(root, "sha256", manifest.sha256, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    if (!installerFile.empty()) {
        const std::filesystem::path path(installerFile);
        // A relative installer path is taken from the manifest's own folder, not the working
        // directory.
        manifest.installerFile = path.is_absolute() ? path : file.parent_path() / path;
    }
    if (root.isMember("installerRedirect")) {
        if (!root["installerRedirect"].isBool()) {
            error = file.string() + ": \"installerRedirect\" must be true or false";
            return false;
        }
        manifest.installerRedirect = root["installerRedirect"].asBool();
    }
    // forceUpdate and status accept any JSON value and pass it through unchanged.
    if (root.isMember("forceUpdate"))
        manifest.forceUpdate = root["forceUpdate"];
    if (root.isMember("status"))
        manifest.status = root["status"];
    return true;
}

// Text that parses as JSON becomes that value; anything else becomes a JSON string. For example,
// "true" gives a boolean, while "yes" gives the string "yes".
Json::Value JsonFromOption(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    if (reader->parse(text.data(), text.data() + text.size(), &value, nullptr))
        return value;
    return Json::Value(text);
}

// Returns -1, 0 or 1, comparing dot-separated parts in turn and padding the shorter version with
// "0". Numeric parts compare as numbers, so "1.10" against "1.9" gives 10 - 9 > 0, which is 1.
// Mixed or non-numeric parts compare as text.
int CompareVersions(const std::string& a, const std::string& b) {
    size_t posA = 0;
    size_t posB = 0;
    while (posA < a.size() || posB < b.size()) {
        const std::string partA = NextPart(a, posA);
        const std::string partB = NextPart(b, posB);
        int order = 0;
        if (IsNumber(partA) && IsNumber(partB))
            order = std::stoi(partA) - std::stoi(partB);
        else
            order = partA.compare(partB);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

std::optional<Installer> LoadInstaller(const UpdateManifest& manifest, std::string& error) {
    Installer installer;
    // The download name comes from the version even when a real file is loaded.
    installer.fileName = "setup-" + manifest.version + ".exe";
    if (manifest.installerFile.empty()) {
        installer.bytes = DemoInstaller(manifest.version);
    } else {
        auto bytes = ReadFile(manifest.installerFile);
        if (!bytes) {
            error = "cannot read the installer " + manifest.installerFile.string();
            return std::nullopt;
        }
        installer.bytes = std::move(*bytes);
    }
    // The hash covers exactly the bytes that will be served.
    installer.sha256 = Sha256Hex(installer.bytes);
    return installer;
}

std::string InstallerAddress(const UpdateManifest& manifest, const Installer& installer,
                             const std::string& serviceBase) {
    // Priority order: an explicit URL, then the redirecting path, then the direct download path.
    if (!manifest.installerUrl.empty())
        return manifest.installerUrl;
    if (manifest.installerRedirect)
        return serviceBase + kLatestInstallerPath;
    return serviceBase + "/download/" + installer.fileName;
}

Json::Value BuildUpdateAnswer(const UpdateManifest& manifest, const Installer& installer,
                              const std::string& serviceBase, const std::string& productId,
                              const std::string& clientVersion) {
    Json::Value answer(Json::objectValue);
    const bool overridden = !manifest.status.isNull();
    // A status set in the manifest is sent as given and is always followed by the recordset.
    if (overridden) {
        answer["status"] = manifest.status;
    } else {
        // Only the browser (product 1) is published here.
        const bool newer = productId == "1" && CompareVersions(clientVersion, manifest.version) < 0;
        answer["status"] = newer ? 1 : 0;
        // With no update, the answer is just {"status":0}.
        if (!newer)
            return answer;
    }
    Json::Value& record = answer["recordset"];
    record["version"] = manifest.version;
    record["releaseDate"] = manifest.releaseDate;
    record["updateLog"] = manifest.updateLog;
    record["installerUrl"] = InstallerAddress(manifest, installer, serviceBase);
    record["forceUpdate"] = manifest.forceUpdate;
    record["sha256"] = manifest.sha256.empty() ? installer.sha256 : manifest.sha256;
    return answer;
}

std::string ToJsonText(const Json::Value& value, bool pretty) {
    Json::StreamWriterBuilder builder;
    builder["emitUTF8"] = true;
    builder["indentation"] = pretty ? "  " : "";
    return Json::writeString(builder, value);
}

} // namespace Portal
