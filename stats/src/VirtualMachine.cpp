#include "VirtualMachine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace ostrel {
namespace {

// What hypervisors write into the machine's DMI maker and model fields (lower case).
constexpr const char* kHypervisorNames[] = {
    "qemu",       "kvm",
    "vmware",     "virtualbox",
    "innotek",    "xen",
    "bochs",      "bhyve",
    "parallels",  "virtual machine",
    "amazon ec2", "google compute engine",
    "openstack",  "cloud hypervisor",
};

std::string ReadLowerCase(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool RunsInVirtualMachine() {
    if (const char* check = std::getenv("OSTREL_VM_CHECK");
        check != nullptr && std::strcmp(check, "off") == 0)
        return false;
    const char* folder = std::getenv("OSTREL_DMI_DIR");
    const std::string dmi = folder != nullptr ? folder : "/sys/class/dmi/id";
    for (const char* field : {"sys_vendor", "product_name"}) {
        const std::string value = ReadLowerCase(dmi + "/" + field);
        for (const char* name : kHypervisorNames) {
            if (value.find(name) != std::string::npos)
                return true;
        }
    }
    return false;
}

} // namespace ostrel
