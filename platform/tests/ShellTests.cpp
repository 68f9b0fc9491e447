// The program's path, the per-user data folder and folder creation.

#include "TemporaryHome.h"

#include "platform/shell.h"
#include "platform/user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// True only when stat succeeds and the mode is a directory, so a missing path and a plain file
// both give false.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(ShellTest, ModuleFileNameIsTheRunningProgram) {
    std::string program(4096, '\0');
    // readlink writes no terminator and returns the byte count, so the string is cut to that count
    // and holds just the path; it is then widened byte by byte into the expected wide string.
    program.resize(readlink("/proc/self/exe", program.data(), program.size()));
    std::wstring expected(program.begin(), program.end());

    wchar_t buffer[MAX_PATH];
    // The count returned excludes the terminator, so it must equal the path's length.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), expected.size());
    EXPECT_EQ(std::wstring(buffer), expected);
    EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, MAX_PATH), expected.size());

    // Too small a buffer: cut, terminated, and said so.
    wchar_t small[5];
    // The last error is cleared first, so the value read below can only come from the call under
    // test.
    SetLastError(ERROR_SUCCESS);
    // With room for five characters the result is the buffer size, five: four path characters plus
    // the terminator fill the buffer.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::wstring(small), expected.substr(0, 4));
}

TEST(ShellTest, LocalAppDataFollowsXdgDataHome) {
    TemporaryHome home;
    struct Case {
        const char* what;
        std::optional<std::string> dataHome;
        std::string expected; // empty: the call fails
    };
    // The last case joins the root, a slash and MAX_PATH more characters, which is already longer
    // than the buffer, so no answer can fit and the call must fail.
    const Case cases[] = {
        {"set", home.Root() + "/elsewhere", home.Root() + "/elsewhere"},
        {"unset", std::nullopt, home.Root() + "/.local/share"},
        {"relative, so ignored", std::string("relative/data"), home.Root() + "/.local/share"},
        {"longer than the buffer", home.Root() + "/" + std::string(MAX_PATH, 'd'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses the one TemporaryHome, which restores the variable's first saved value
        // when it is destroyed.
        home.Set("XDG_DATA_HOME", c.dataHome);
        char path[MAX_PATH] = {};
        BOOL found = SHGetSpecialFolderPathA(nullptr, path, CSIDL_LOCAL_APPDATA, TRUE);
        EXPECT_EQ(found, c.expected.empty() ? FALSE : TRUE);
        if (found) {
            EXPECT_EQ(std::string(path), c.expected);
            // Each expected folder is under the temporary root, so it can exist only because the
            // call made it.
            EXPECT_TRUE(IsFolder(c.expected)); // made because `create` was asked
        }
    }
    char path[MAX_PATH];
    // With an identifier it does not handle, the call fails even without `create`.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 0x1A, FALSE)); // not a folder we know
}

TEST(ShellTest, CreateDirectoryReportsWhyItFailed) {
    TemporaryHome home;
    const std::string folder = home.Root() + "/made";
    // The first creation succeeds, and the same folder then serves as the already-exists case.
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_TRUE(IsFolder(folder));
    struct Case {
        std::string path;
        DWORD error;
    };
    const Case cases[] = {
        {folder, ERROR_ALREADY_EXISTS},
        {home.Root() + "/missing/child", ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(CreateDirectoryA(c.path.c_str(), nullptr));
        // The last error is read straight after each failing call, before anything else can change
        // it.
        EXPECT_EQ(GetLastError(), c.error);
    }
}

} // namespace
