// libFuzzer entry: any bytes as a skin file.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VellumFuzz::FuzzSkinMarkup(data, size);
    return 0;
}
