// A process that writes a stream of values to the settings store: "<tag>-<i>" under
// Software\Quorvan\Stream, for i from 0 to count - 1, each a text of `size` characters made
// from i (ExpectedText). Large values make every write span several pages of the file, so a
// kill is likely to land in the middle of one. After each write has returned the process
// prints i on a line of its own, so a test knows which writes must survive.

#include "RegistryWriter.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    std::wstring tag(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
    long count = std::strtol(argv[2], nullptr, 10);
    long size = std::strtol(argv[3], nullptr, 10);
    for (long i = 0; i < count; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kStreamKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return 1;
        std::wstring text = ExpectedText(i, size);
        LONG status = RegSetValueExW(key, StreamValueName(tag, i).c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) {
            std::fprintf(stderr, "write %ld failed: %d\n", i, static_cast<int>(status));
            return 1;
        }
        std::string line = std::to_string(i) + "\n";
        if (write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 1;
    }
    return 0;
}
