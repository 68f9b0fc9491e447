#pragma once
// The disk identity block: the system disk's serial number text and its first partitioning
// sector, the input of the client identifier.

#include <array>
#include <cstddef>
#include <string>

namespace ostrel {

constexpr std::size_t kDiskIdentityBlockSize = 640;
using DiskIdentityBlock = std::array<unsigned char, kDiskIdentityBlockSize>;

// Where the identity is read: a block device (or an image file) and the raw serial text.
struct DiskSource {
    std::string devicePath;
    std::string serial;
};

// Fills a zero-filled block from the source. Returns 0 or the errno value of the failing step.
int ReadDiskIdentityFrom(const DiskSource& source, DiskIdentityBlock& block);

// The disk that holds the root file system, with its serial number from udev or sysfs (empty
// when neither knows one). Returns 0 or an errno value: ENODEV when the root file system is not
// on a block device, EXDEV when it spans several disks.
int FindSystemDisk(DiskSource& source);

// The system disk's block, or the test source named by OSTREL_DISK_DEVICE.
int ReadDiskIdentity(DiskIdentityBlock& block);

} // namespace ostrel
