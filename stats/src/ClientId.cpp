#include "ClientId.h"

#include "DiskIdentity.h"
#include "Md5.h"
#include "ostrel/Ostrel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ostrel {
namespace {

// The disk is read once per process; an empty identifier is never kept.
std::string cachedClientId;

// The machine id's text without surrounding blanks; OSTREL_MACHINE_ID_FILE names another file
// (tests).
std::string MachineId() {
    const char* path = std::getenv("OSTREL_MACHINE_ID_FILE");
    std::ifstream in(path != nullptr ? path : "/etc/machine-id", std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    static constexpr char kBlanks[] = " \r\n\t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

} // namespace

int ObtainClientId(std::string& clientId) {
    if (cachedClientId.empty()) {
        DiskIdentityBlock block{};
        if (const int error = ReadDiskIdentity(block); error != 0)
            return error;
        const std::string digest = Md5Hex(block.data(), block.size());
        // An empty identifier would be stored by the installer as if it were one.
        if (digest.empty())
            return ENOTSUP;
        cachedClientId = digest;
    }
    clientId = cachedClientId;
    return 0;
}

int ObtainReportClientId(std::string& clientId) {
    const int error = ObtainClientId(clientId);
    if (error == 0)
        return 0;
    const std::string machineId = MachineId();
    if (machineId.empty())
        return error;
    const std::string digest = Md5Hex(machineId.data(), machineId.size());
    if (digest.empty())
        return error;
    clientId = digest;
    return 0;
}

} // namespace ostrel

extern "C" int GetClientId(char* clientId) {
    if (clientId == nullptr)
        return EINVAL;
    std::string id;
    if (const int error = ostrel::ObtainClientId(id); error != 0)
        return error;
    std::memcpy(clientId, id.c_str(), id.size() + 1);
    return 0;
}
