#include "DiskIdentity.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace ostrel {
namespace {

constexpr std::size_t kSectorOffset = 128;
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kMaxSerialLength = 126; // longer serials are cut
constexpr std::size_t kPartitionTypeOffset = kSectorOffset + 0x1C2;
constexpr unsigned char kProtectiveMbrType = 0xEE;
constexpr int kMaxStackedDevices = 8;

std::string Trim(const std::string& text) {
    static constexpr char kBlanks[] = " \r\n\t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

// A short read has no errno of its own; it still must not pass for success.
int ReadSector(int fd, off_t offset, unsigned char* into) {
    const ssize_t got = ::pread(fd, into, kSectorSize, offset);
    if (got < 0)
        return errno != 0 ? errno : EIO;
    return static_cast<std::size_t>(got) == kSectorSize ? 0 : EIO;
}

// The root mount's device number, from the mount table (so that a file system with an
// anonymous device number, as btrfs has, is still traced to its block device).
int RootDeviceNumber(dev_t& device) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    std::string number;
    std::string mountSource;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, mountPoint;
        fields >> id >> parent >> majorMinor >> root >> mountPoint;
        if (mountPoint != "/")
            continue;
        number = majorMinor; // a later mount on "/" hides the earlier ones
        const std::size_t separator = line.find(" - ");
        mountSource.clear();
        if (separator != std::string::npos) {
            std::istringstream tail(line.substr(separator + 3));
            std::string type;
            tail >> type >> mountSource;
        }
    }
    struct stat info {};
    if (mountSource.rfind("/dev/", 0) == 0 && ::stat(mountSource.c_str(), &info) == 0 &&
        S_ISBLK(info.st_mode)) {
        device = info.st_rdev;
        return 0;
    }
    unsigned int major = 0;
    unsigned int minor = 0;
    if (std::sscanf(number.c_str(), "%u:%u", &major, &minor) != 2) {
        if (::stat("/", &info) != 0)
            return errno;
        device = info.st_dev;
    } else {
        device = makedev(major, minor);
    }
    return ::major(device) == 0 ? ENODEV : 0;
}

std::string SerialFromUdev(const std::string& deviceNumber) {
    std::string data;
    if (!ReadText("/run/udev/data/b" + deviceNumber, data))
        return {};
    std::string shortSerial;
    std::string serial;
    std::istringstream lines(data);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("E:ID_SERIAL_SHORT=", 0) == 0)
            shortSerial = line.substr(18);
        else if (line.rfind("E:ID_SERIAL=", 0) == 0)
            serial = line.substr(12);
    }
    return shortSerial.empty() ? serial : shortSerial;
}

} // namespace

int ReadDiskIdentityFrom(const DiskSource& source, DiskIdentityBlock& block) {
    const std::string serial = Trim(source.serial).substr(0, kMaxSerialLength);
    std::memcpy(block.data(), serial.data(), serial.size());

    const int fd = ::open(source.devicePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        std::printf("打开磁盘出错！\n");
        return error;
    }
    int error = ReadSector(fd, 0, block.data() + kSectorOffset);
    if (error != 0) {
        std::printf("读取MBR出错！\n");
    } else if (block[kPartitionTypeOffset] == kProtectiveMbrType) {
        // A protective MBR looks the same on every GPT disk; the GPT header tells disks apart.
        error = ReadSector(fd, kSectorSize, block.data() + kSectorOffset);
        if (error != 0)
            std::printf("读取GPT出错！\n");
    }
    ::close(fd);
    return error;
}

int FindSystemDisk(DiskSource& source) {
    dev_t device = 0;
    if (const int error = RootDeviceNumber(device); error != 0) {
        std::printf("Open %s failed\n", "/");
        return error;
    }
    std::string sysfsPath =
        "/sys/dev/block/" + std::to_string(::major(device)) + ":" + std::to_string(::minor(device));
    for (int depth = 0;; ++depth) {
        char resolved[PATH_MAX];
        if (::realpath(sysfsPath.c_str(), resolved) == nullptr)
            return errno;
        std::string node = resolved;
        if (::access((node + "/partition").c_str(), F_OK) == 0)
            node = node.substr(0, node.rfind('/'));
        // A mapped or RAID device stands on other block devices: follow a single one; a file
        // system over several disks has no one disk to identify.
        std::vector<std::string> below;
        if (DIR* slaves = ::opendir((node + "/slaves").c_str())) {
            while (const dirent* entry = ::readdir(slaves)) {
                if (entry->d_name[0] != '.')
                    below.emplace_back(entry->d_name);
            }
            ::closedir(slaves);
        }
        if (below.size() > 1)
            return EXDEV;
        if (below.size() == 1) {
            if (depth == kMaxStackedDevices)
                return ELOOP;
            sysfsPath = "/sys/class/block/" + below.front();
            continue;
        }
        const std::string name = node.substr(node.rfind('/') + 1);
        source.devicePath = "/dev/" + name;
        std::string number;
        ReadText(node + "/dev", number);
        source.serial = SerialFromUdev(Trim(number));
        if (source.serial.empty() && !ReadText(node + "/device/serial", source.serial))
            ReadText(node + "/serial", source.serial);
        return 0;
    }
}

int ReadDiskIdentity(DiskIdentityBlock& block) {
    DiskSource source;
    if (const char* device = std::getenv("OSTREL_DISK_DEVICE"); device != nullptr) {
        source.devicePath = device;
        if (const char* serialFile = std::getenv("OSTREL_DISK_SERIAL_FILE"))
            ReadText(serialFile, source.serial);
    } else if (const int error = FindSystemDisk(source); error != 0) {
        return error;
    }
    return ReadDiskIdentityFrom(source, block);
}

} // namespace ostrel
