#pragma once
// Points the per-user folders and both settings stores at a fresh temporary folder for the
// life of the object, so that no test reads or writes the real home. Environment variables
// are restored and the folder removed afterwards.

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

class TemporaryHome {
public:
    TemporaryHome() {
        char pattern[] = "/tmp/quorvan-test-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot make a temporary folder");
        root = pattern;
        Set("HOME", root);
        Set("XDG_CONFIG_HOME", root + "/config");
        Set("XDG_DATA_HOME", root + "/data");
        Set("QUORVAN_MACHINE_STORE_DIR", root + "/machine");
    }
    ~TemporaryHome() {
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        nftw(
            root.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // Changes a variable until the object goes; an empty optional unsets it.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

    const std::string& Root() const { return root; }
    std::string UserStore() const { return root + "/config/quorvan/registry.db"; }
    std::string MachineStore() const { return root + "/machine/registry.db"; }
    std::string AutostartFolder() const { return root + "/config/autostart"; }
    std::string DataHome() const { return root + "/data"; }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

private:
    std::string root;
    std::map<std::string, std::optional<std::string>> saved;
};
