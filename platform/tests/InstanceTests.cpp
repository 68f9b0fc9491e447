// The single-instance start-up across two real processes: a probe plays the first instance
// (mutex held, hidden frame window), this process plays the second one, both on the same X
// server and runtime folder.

#include "platform/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr wchar_t kMutexName[] = L"_MUTEX_Tarsel_QuorvanBrowser";
constexpr wchar_t kClassName[] = L"Tarsel_SkinFrameWnd_QuorvanBrowser";
constexpr wchar_t kTitle[] = L"Quorvan影视浏览器";
constexpr wchar_t kOtherTitle[] = L"Quorvan影视浏览器 - 2";

// Safety limit for anything we wait on; a healthy run needs a fraction of it.
constexpr int kWaitMs = 10000;

// The first instance, as a child process talking over its stdin and stdout.
class Probe {
public:
    ~Probe() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
    }

    bool Start() {
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        char* argv[] = {const_cast<char*>(QUORVAN_INSTANCE_PROBE), nullptr};
        int error = posix_spawn(&pid, QUORVAN_INSTANCE_PROBE, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        if (error != 0)
            pid = -1;
        return error == 0;
    }

    // Reads lines until one equals `wanted` (or starts with it, for a prefix ending in a
    // space). False when the probe ends or the safety limit passes first.
    bool WaitFor(const std::string& wanted) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            while (checked < lines.size()) {
                const std::string& line = lines[checked++];
                if (line == wanted || (wanted.back() == ' ' && line.rfind(wanted, 0) == 0)) {
                    last = line;
                    return true;
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadMore(static_cast<int>(left.count())))
                return false;
        }
    }

    void Send(const std::string& command) {
        std::string line = command + "\n";
        ASSERT_EQ(write(in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // The probe's own answer about its window: "state <visible> <zoomed> <foreground> <title>".
    std::string State() {
        Send("state");
        return WaitFor("state ") ? last : std::string();
    }

    bool Saw(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    size_t IndexOf(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    }

    // Waits for the process to end; returns its wait status, or -1 past the safety limit.
    int Wait() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                while (ReadMore(0)) {
                }
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    void Kill() { kill(pid, SIGKILL); }

    pid_t pid = -1;
    std::vector<std::string> lines;

private:
    bool ReadMore(int timeoutMs) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        char buffer[512];
        ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        return true;
    }

    int in = -1;
    int out = -1;
    std::string pending;
    size_t checked = 0;
    std::string last;
};

// Whether this process would be the first instance; the handle it keeps, if asked to.
bool IsFirstInstance(HANDLE* keep = nullptr) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    bool first = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
    if (keep)
        *keep = mutex;
    else if (mutex)
        CloseHandle(mutex);
    return first;
}

// The X server tears a dead client's windows down on its own time: give it that time.
bool WaitUntilFrameIsGone() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (FindWindowW(kClassName, kTitle)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class InstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }

    void StartFirstInstance() {
        ASSERT_TRUE(probe.Start());
        ASSERT_TRUE(probe.WaitFor("ready")) << "probe said: " << Joined();
    }

    std::string Joined() const {
        std::string all;
        for (auto& line : probe.lines)
            all += line + " | ";
        return all;
    }

    Probe probe;
};

TEST_F(InstanceTest, SecondInstanceShowsAndMaximisesTheHiddenFirst) {
    StartFirstInstance();
    EXPECT_FALSE(IsFirstInstance());

    HWND frame = FindWindowW(kClassName, kTitle);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(probe.State(), "state 0 0 0 Quorvan影视浏览器") << "found while still hidden";

    ShowWindow(frame, SW_SHOW);
    EXPECT_TRUE(PostMessageW(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0));
    EXPECT_TRUE(SetForegroundWindow(frame));

    ASSERT_TRUE(probe.WaitFor("maximized")) << Joined();
    EXPECT_EQ(probe.State(), "state 1 1 1 Quorvan影视浏览器");
    EXPECT_TRUE(probe.Saw("posted 0x112 0xf030")) << Joined();
    EXPECT_LT(probe.IndexOf("visible"), probe.IndexOf("syscommand 0xf030")) << Joined();
}

TEST_F(InstanceTest, ForegroundRequestActivatesTheFirstInstance) {
    StartFirstInstance();
    HWND frame = FindWindowW(kClassName, kTitle);
    ASSERT_NE(frame, nullptr);

    ShowWindow(frame, SW_SHOWNA);
    ASSERT_TRUE(probe.WaitFor("visible")) << Joined();
    EXPECT_EQ(probe.State(), "state 1 0 0 Quorvan影视浏览器");

    EXPECT_TRUE(SetForegroundWindow(frame));
    ASSERT_TRUE(probe.WaitFor("active")) << Joined();
    EXPECT_EQ(probe.State(), "state 1 0 1 Quorvan影视浏览器");
}

TEST_F(InstanceTest, FindsTheFrameOnlyByItsClassAndTitle) {
    StartFirstInstance();
    struct Case {
        const wchar_t* className;
        const wchar_t* title;
        bool found;
    };
    const Case cases[] = {
        {kClassName, kTitle, true},
        {L"TARSEL_SKINFRAMEWND_QUORVANBROWSER", kTitle, true}, // names compare without case
        {kClassName, nullptr, true},
        {nullptr, kTitle, true},
        {kClassName, L"Quorvan影视浏览", false},
        {kClassName, L"Quorvan影视浏览器 ", false},
        {kClassName, L"", false},
        {kClassName, kOtherTitle, false},
        {L"Tarsel_SkinFrameWnd", kTitle, false},
        {L"Tarsel_SkinFrameWnd_QuorvanBrowser2", kTitle, false},
        {L"", kTitle, false},
    };
    HWND frame = FindWindowW(kClassName, kTitle);
    for (const Case& c : cases) {
        HWND found = FindWindowW(c.className, c.title);
        EXPECT_EQ(found != nullptr, c.found)
            << "class " << (c.className ? "given" : "null") << ", case index " << (&c - cases);
        if (c.found) {
            EXPECT_EQ(found, frame) << "one foreign window, one handle";
        }
    }

    // The published title follows SetWindowTextW in the first instance.
    probe.Send("retitle");
    ASSERT_TRUE(probe.WaitFor("retitled"));
    EXPECT_EQ(FindWindowW(kClassName, kTitle), nullptr);
    EXPECT_EQ(FindWindowW(kClassName, kOtherTitle), frame);
}

TEST_F(InstanceTest, OnlyPointerFreeMessagesCrossProcesses) {
    StartFirstInstance();
    HWND frame = FindWindowW(kClassName, kTitle);
    ASSERT_NE(frame, nullptr);

    static const wchar_t kText[] = L"taken over";
    struct Blocked {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Each would make the first instance read our addresses or run its own private commands.
    const Blocked blocked[] = {
        {WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kText)},
        {WM_USER + 1, 7, reinterpret_cast<LPARAM>(kText)},
        {WM_COMMAND, 1, reinterpret_cast<LPARAM>(frame)},
        {WM_TIMER, 1, reinterpret_cast<LPARAM>(&IsFirstInstance)},
        {WM_APP + 3, 0, 0}, // the probe's own "quit"
    };
    for (const Blocked& b : blocked) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(PostMessageW(frame, b.message, b.wParam, b.lParam)) << b.message;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << b.message;
    }
    // Requests are carried out in order: once this one arrives, the others had their chance.
    EXPECT_TRUE(PostMessageW(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0));
    ASSERT_TRUE(probe.WaitFor("maximized")) << Joined();

    EXPECT_EQ(probe.State(), "state 1 1 1 Quorvan影视浏览器") << "title untouched";
    for (const std::string& line : probe.lines) {
        if (line.rfind("posted ", 0) == 0) {
            EXPECT_EQ(line, "posted 0x112 0xf030") << "only the system command may arrive";
        }
    }
}

TEST_F(InstanceTest, ProbeIsTheSecondInstanceWhileThisProcessHoldsTheMutex) {
    HANDLE held = nullptr;
    ASSERT_TRUE(IsFirstInstance(&held));
    ASSERT_TRUE(probe.Start());
    EXPECT_TRUE(probe.WaitFor("already-running")) << Joined();
    int status = probe.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;

    // Closing the handle releases the mutex for the next process.
    ASSERT_TRUE(CloseHandle(held));
    Probe next;
    ASSERT_TRUE(next.Start());
    EXPECT_TRUE(next.WaitFor("ready"));
}

enum class Ending { AskedToClose, Killed };

class InstanceEndTest : public InstanceTest, public ::testing::WithParamInterface<Ending> {
protected:
    // Ends the first instance the given way and waits for the process to be gone.
    void End(HWND frame) {
        if (GetParam() == Ending::AskedToClose) {
            ASSERT_TRUE(PostMessageW(frame, WM_CLOSE, 0, 0));
            int status = probe.Wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_TRUE(probe.Saw("bye")) << Joined();
        } else {
            probe.Kill();
            int status = probe.Wait();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }
    }
};

TEST_P(InstanceEndTest, NextStartIsTheFirstInstanceAgain) {
    StartFirstInstance();
    EXPECT_FALSE(IsFirstInstance());
    HWND frame = FindWindowW(kClassName, kTitle);
    ASSERT_NE(frame, nullptr);

    End(frame);

    // The kernel dropped the lock with the process, however it ended.
    HANDLE held = nullptr;
    EXPECT_TRUE(IsFirstInstance(&held));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    ASSERT_TRUE(WaitUntilFrameIsGone());
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(ShowWindow(frame, SW_SHOW));
    EXPECT_FALSE(PostMessageW(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SetForegroundWindow(frame));
    if (held)
        CloseHandle(held);
}

// A restarted first instance may get the very same X window identifiers as the one that
// ended; a handle to the old frame must still not reach the new one.
TEST_P(InstanceEndTest, OldHandleDoesNotReachARestartedFirstInstance) {
    StartFirstInstance();
    HWND old = FindWindowW(kClassName, kTitle);
    ASSERT_NE(old, nullptr);
    End(old);
    ASSERT_TRUE(WaitUntilFrameIsGone());

    Probe restarted;
    ASSERT_TRUE(restarted.Start());
    ASSERT_TRUE(restarted.WaitFor("ready"));
    HWND frame = FindWindowW(kClassName, kTitle);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame, old);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_FALSE(PostMessageW(old, WM_SYSCOMMAND, SC_MAXIMIZE, 0));

    EXPECT_TRUE(PostMessageW(frame, WM_SYSCOMMAND, SC_MAXIMIZE, 0));
    EXPECT_TRUE(restarted.WaitFor("maximized"));
    EXPECT_EQ(restarted.State(), "state 1 1 1 Quorvan影视浏览器");
}

INSTANTIATE_TEST_SUITE_P(Endings, InstanceEndTest,
                         ::testing::Values(Ending::AskedToClose, Ending::Killed),
                         [](const auto& info) {
                             return info.param == Ending::AskedToClose ? "AskedToClose" : "Killed";
                         });

// A runtime folder of the test's own, inside a parent folder of its own: lock files stay
// behind by design, so each run needs a clean one.
class ScopedRuntimeFolder {
public:
    ScopedRuntimeFolder() {
        char pattern[] = "/tmp/quorvan-names-XXXXXX";
        if (mkdtemp(pattern))
            parent = pattern;
        folder = parent + "/runtime";
        mkdir(folder.c_str(), 0700);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            saved = old;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~ScopedRuntimeFolder() {
        if (saved)
            setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        if (!parent.empty())
            std::filesystem::remove_all(parent, ignored);
    }

    std::string parent;
    std::string folder;

private:
    std::optional<std::string> saved;
};

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Names that look like paths must each map to one file directly inside the runtime folder.
TEST(InstanceMutexNames, StayInsideTheRuntimeFolder) {
    ScopedRuntimeFolder runtime;
    ASSERT_FALSE(runtime.parent.empty());
    const std::string& folder = runtime.folder;

    const wchar_t* names[] = {
        L"../escape", L"..",  L"a/b",  L"/etc/quorvan", L"./x/../../y", L"a%002Fb",
        L"a%2Fb",     L"A/B", L"a\\b", L"浏览器/..",    L".hidden",     L"a b\nc",
    };
    std::set<std::string> files;
    std::vector<HANDLE> handles;
    for (const wchar_t* name : names) {
        auto before = Entries(folder);
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "names must not collide";
        handles.push_back(mutex);

        std::vector<std::string> added;
        for (auto& entry : Entries(folder))
            if (!before.count(entry))
                added.push_back(entry);
        ASSERT_EQ(added.size(), 1u);
        const std::string& file = added.front();
        EXPECT_NE(file[0], '.');
        struct stat st {};
        ASSERT_EQ(lstat((folder + "/" + file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
        EXPECT_EQ(st.st_mode & 0077, 0u) << file << " is private to the user";
        files.insert(file);
    }
    EXPECT_EQ(files.size(), std::size(names));
    EXPECT_EQ(Entries(runtime.parent), std::set<std::string>{"runtime"})
        << "nothing outside the runtime folder";

    // The same name again is the same mutex, held already.
    HANDLE again = CreateMutexW(nullptr, TRUE, L"../escape");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    for (HANDLE h : handles)
        EXPECT_TRUE(CloseHandle(h));
}

} // namespace
