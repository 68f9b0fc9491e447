// libFuzzer entry: any bytes as an image string, a modifier string and an encoded image.
#include "RenderFuzzTargets.h"

// Fontconfig keeps the patterns of every font the text engine looked up in caches that the
// leak checker cannot see through; they belong to the font library, not to this code.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VellumFuzz::FuzzImageSpec(data, size);
    return 0;
}
