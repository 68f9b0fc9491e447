/*
 * Turns the program's arguments into a CommandLine and supplies the machine-dependent defaults and
 * the help text. ParseCommandLine matches each argument either against the bare flags or against a
 * table of handlers that consume the following argument. Most handlers write straight into a local
 * CommandLine, but the update options are queued as closures. After the scan, the manifest file is
 * loaded, the queued closures run over it in command-line order, and empty folders get their
 * defaults. As a result, the file never overrides an option, and a later option of the same kind
 * wins over an earlier one.
 */
#include "PortalOptions.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace Portal {

namespace {

namespace fs = std::filesystem;

// Accepts only a whole decimal string in the range 0..65535. "8080" passes, while "80x", "", "-1",
// "+80" and "70000" fail. from_chars also reports overflow, so an overlong number is refused too.
std::optional<int> ParsePort(const std::string& text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

// The text is built on each call because the defaults it shows depend on the environment and on
// where the program is located.
std::string UsageText() {
    return "Usage: quorvan-portal [options]\n"
           "Serves the demo portal web site and the service host on 127.0.0.1.\n"
           "\n"
           "  --portal-port N          port of the portal web site (default " +
           std::to_string(QUORVAN_DEFAULT_PORTAL_PORT) +
           "; 0 picks a free port)\n"
           "  --service-port N         port of the service host (default " +
           std::to_string(QUORVAN_DEFAULT_SERVICE_PORT) +
           "; 0 picks a free port)\n"
           "  --data DIR               folder of the database (default " +
           DefaultDataDirectory().string() +
           ")\n"
           "  --content DIR            folder of the static files (default " +
           DefaultContentDirectory().string() +
           ")\n"
           "  --quiet                  no request log on standard error\n"
           "\n"
           "Update offer (a manifest file first, then the single options over it):\n"
           "  --manifest FILE          JSON object with version, releaseDate, updateLog,\n"
           "                           installerUrl, installerFile, installerRedirect,\n"
           "                           forceUpdate, status, sha256\n"
           "  --latest-version V       newest version offered\n"
           "  --release-date D         its release date\n"
           "  --update-log TEXT        its change log\n"
           "  --installer-file FILE    the installer to serve (default: a generated demo file)\n"
           "  --installer-url URL      installer address to announce instead of our own\n"
           "  --installer-redirect     announce the installer behind one 302 redirect\n"
           "  --force-update JSON      \"forceUpdate\" as sent (1, 2, true, '\"1\"'...)\n"
           "  --update-status JSON     \"status\" as sent; by default 1 for older clients\n"
           "  --sha256 HEX             announced digest instead of the installer's own\n"
           "\n"
           "  --inspect                print the update manifest and the recorded reports\n"
           "  --help                   this text\n"
           "\n"
           "When both hosts listen it prints \"listening portal=PORT service=PORT\".\n";
}

fs::path DefaultDataDirectory() {
    // XDG_DATA_HOME is used when it is set and non-empty, then HOME's .local/share. With neither,
    // the result is the relative folder quorvan-portal-data under the working directory.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome)
        return fs::path(dataHome) / "quorvan-portal";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local/share/quorvan-portal";
    return fs::path("quorvan-portal-data");
}

fs::path DefaultContentDirectory() {
    std::error_code ec;
    // The program's folder comes from the /proc/self/exe link, and the working directory is used
    // if reading the link fails. The content folder beside it is preferred, then
    // ../share/quorvan-portal/content. When neither exists, the path beside the program is
    // returned anyway.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    const fs::path folder = ec ? fs::current_path(ec) : program.parent_path();
    const fs::path beside = folder / "content";
    if (fs::is_directory(beside, ec))
        return beside;
    const fs::path installed = folder.parent_path() / "share/quorvan-portal/content";
    if (fs::is_directory(installed, ec))
        return installed;
    return beside;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result,
                      std::string& error) {
    CommandLine parsed;
    std::optional<fs::path> manifestFile;
    // Update options are collected as closures instead of applied at once, because the manifest
    // they override is loaded only after every argument has been read.
    std::vector<std::function<void(UpdateManifest&)>> overrides;

    const std::map<std::string, std::function<bool(const std::string&)>> withValue = {
        {"--portal-port",
         [&](const std::string& v) {
             const auto port = ParsePort(v);
             // A bad port stores 0 but returns false, so parsing stops with an error and the 0 is
             // never used.
             parsed.options.portalPort = port.value_or(0);
             return port.has_value();
         }},
        {"--service-port",
         [&](const std::string& v) {
             const auto port = ParsePort(v);
             parsed.options.servicePort = port.value_or(0);
             return port.has_value();
         }},
        {"--data",
         [&](const std::string& v) {
             parsed.options.dataDirectory = v;
             return true;
         }},
        {"--content",
         [&](const std::string& v) {
             parsed.options.contentDirectory = v;
             return true;
         }},
        {"--manifest",
         [&](const std::string& v) {
             // If --manifest is given more than once, only the last file is loaded.
             manifestFile = v;
             return true;
         }},
        {"--latest-version",
         [&](const std::string& v) {
             overrides.push_back([v](UpdateManifest& m) { m.version = v; });
             return true;
         }},
        {"--release-date",
         [&](const std::string& v) {
             overrides.push_back([v](UpdateManifest& m) { m.releaseDate = v; });
             return true;
         }},
        {"--update-log",
         [&](const std::string& v) {
             overrides.push_back([v](UpdateManifest& m) { m.updateLog = v; });
             return true;
         }},
        {"--installer-file",
         [&](const std::string& v) {
             overrides.push_back([v](UpdateManifest& m) { m.installerFile = v; });
             return true;
         }},
        {"--installer-url",
         [&](const std::string& v) {
             overrides.push_back([v](UpdateManifest& m) { m.installerUrl = v; });
             return true;
         }},
        {"--force-update",
         [&](const std::string& v) {
             overrides.push_back([v](UpdateManifest& m) { m.forceUpdate = JsonFromOption(v); });
             return true;
         }},
        {"--update-status",
         [&](const std::string& v) {
             overrides.push_back([v](UpdateManifest& m) { m.status = JsonFromOption(v); });
             return true;
         }},
        {"--sha256",
         [&](const std::string& v) {
             overrides.push_back([v](UpdateManifest& m) { m.sha256 = v; });
             return true;
         }},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg == "--inspect") {
            parsed.inspect = true;
        } else if (arg == "--quiet") {
            parsed.options.quiet = true;
        } else if (arg == "--installer-redirect") {
            // This flag takes no value but still overrides the manifest, so it is queued with the
            // other update options and keeps its place in their order.
            overrides.push_back([](UpdateManifest& m) { m.installerRedirect = true; });
        } else if (const auto option = withValue.find(arg); option != withValue.end()) {
            // An option that needs a value must not be the last argument; for example, a trailing
            // "--data" ends parsing with "--data needs a value".
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // The pre-increment consumes the value, so the loop resumes after it.
            if (!option->second(args[++i])) {
                error = "bad value for " + arg + ": " + args[i];
                return false;
            }
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }

    // The manifest is loaded into the options before the overrides run over it, and a failed load
    // ends parsing with false.
    if (manifestFile && !LoadManifestFile(*manifestFile, parsed.options.manifest, error))
        return false;
    for (const auto& apply : overrides)
        apply(parsed.options.manifest);
    // Defaults are filled in only for folders left empty, so an explicit --data "" also falls back
    // to the default folder.
    if (parsed.options.dataDirectory.empty())
        parsed.options.dataDirectory = DefaultDataDirectory();
    if (parsed.options.contentDirectory.empty())
        parsed.options.contentDirectory = DefaultContentDirectory();
    // result is written only on success, because every failing path returns before reaching this
    // point.
    result = std::move(parsed);
    return true;
}

} // namespace Portal
