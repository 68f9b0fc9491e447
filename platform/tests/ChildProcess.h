/*
 * Starts a program through posix_spawnp with stdin opened on /dev/null and stdout and stderr sent
 * to two pipes. It reads both pipes with poll until each reaches end of file, then reaps the child
 * with waitpid. Reading both pipes before waiting keeps a child that fills one pipe from blocking
 * while the parent waits on it.
 */
#pragma once
// Runs a program with an argument vector (no shell) and collects what it writes and how it
// ended.

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildResult {
    int exitCode = -1; // -1: did not start or did not exit normally
    std::string out;
    std::string err;
};

// args[0] is the program and is looked up on PATH; the argv pointers borrow the strings in args,
// which outlive the spawn.
inline ChildResult RunChild(const std::vector<std::string>& args) {
    ChildResult result;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads input sees end of file at once instead of sharing the caller's stdin.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or read would never return 0 because the parent itself
    // would still hold a writer.
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // A pipe counts as done when read returns 0 or fails; the loop ends once both are done.
    while (spawned == 0 && open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP also leads to a read, so the read that returns 0 retires that pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                // poll ignores a negative descriptor, so a finished pipe is no longer watched.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    if (spawned != 0)
        return result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps exitCode at -1.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}
