// libFuzzer entry: any bytes as a skin archive.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VellumFuzz::FuzzSkinArchive(data, size);
    return 0;
}
