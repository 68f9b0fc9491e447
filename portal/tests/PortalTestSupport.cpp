/*
 * Drives the real portal program from tests. The program is spawned with its standard output on a
 * pipe, the ports it picked are read from its "listening" line, and it is stopped with SIGTERM and
 * a bounded wait. PortalProcess holds the child's pid and both ports; the URL helpers give usable
 * addresses only after Start succeeds, and the destructor terminates a child that is still
 * running. The HTTP helpers use a fresh libcurl handle per request, while RawExchange writes bytes
 * over a plain socket exactly as given. TempFolder gives each test its own data folder.
 */
#include "PortalTestSupport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

// Passed to posix_spawn, so the child inherits the test's environment.
extern char** environ;

namespace PortalTest {

namespace {

namespace fs = std::filesystem;

// Reads one line from the descriptor, waiting at most the limit in all.
bool ReadLine(int fd, std::string& line, std::chrono::milliseconds limit) {
    // One deadline covers the whole line, so output arriving in slow pieces cannot stretch the
    // wait past the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    line.clear();
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // A timeout or poll error ends the read; line keeps the bytes read so far, which Start
        // quotes in its error.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char c = 0;
        // Reading one byte at a time stops exactly at the newline without taking later output.
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, int closeFd) {
    std::vector<char*> argv;
    const std::string program = PortalExecutable();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    // The child does not keep the read end; each caller closes the write end in the parent right
    // after spawning.
    posix_spawn_file_actions_addclose(&actions, closeFd);
    pid_t pid = -1;
    // A failed spawn is reported as -1, and callers test pid > 0.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returning the full byte count tells curl that every byte was taken.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

HttpReply Perform(CURL* curl, const std::string& url) {
    HttpReply reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps "./" and "../" segments in the path so tests can send them unchanged.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Proxy settings from the environment are ignored for every host.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode code = curl_easy_perform(curl);
    // On a transfer failure only error is set; status stays 0.
    if (code != CURLE_OK) {
        reply.error = curl_easy_strerror(code);
        return reply;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    reply.contentType = contentType ? contentType : "";
    char* location = nullptr;
    // Reports the Location target even when the redirect was not followed.
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    reply.location = location ? location : "";
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    reply.contentLength = length;
    return reply;
}

// True once the headers and as many body bytes as they announce have arrived.
bool AnswerComplete(const std::string& answer) {
    const size_t headerEnd = answer.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
        return false;
    const std::string headers = answer.substr(0, headerEnd);
    // The search starts with "\r\n" so the status line cannot match. Only this exact spelling is
    // recognised; without it the answer never counts as complete, and reading goes on until the
    // peer closes or falls silent.
    const size_t field = headers.find("\r\nContent-Length: ");
    if (field == std::string::npos)
        return false;
    // 18 is the length of "\r\nContent-Length: ". With headerEnd 100 and a length of 5, the answer
    // is complete at 109 bytes.
    const size_t length = std::strtoul(headers.c_str() + field + 18, nullptr, 10);
    return answer.size() >= headerEnd + 4 + length;
}

} // namespace

std::string PortalExecutable() {
    return QUORVAN_PORTAL_EXE;
}

TempFolder::TempFolder() {
    // mkdtemp fills in the XXXXXX in place. On failure path stays empty, and the destructor then
    // removes nothing.
    std::string pattern = (fs::temp_directory_path() / "quorvan-portal-test-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        path = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path.empty())
        fs::remove_all(path, ec);
}

PortalProcess::~PortalProcess() {
    if (pid > 0)
        Terminate();
}

bool PortalProcess::Start(const fs::path& dataFolder, const std::vector<std::string>& extra,
                          std::string& error) {
    // Port 0 lets the server choose free ports, which it then prints on its listening line.
    std::vector<std::string> args = {"--portal-port", "0",      "--service-port",   "0",
                                     "--quiet",       "--data", dataFolder.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error = "pipe failed";
        return false;
    }
    pid = Spawn(args, pipeFds[1], pipeFds[0]);
    // With the parent's write end closed, the read sees end of file if the child exits without
    // printing anything.
    close(pipeFds[1]);
    std::string line;
    const bool gotLine = pid > 0 && ReadLine(pipeFds[0], line, std::chrono::seconds(10));
    close(pipeFds[0]);
    // The pattern matches the line main prints once both servers have started.
    if (!gotLine || std::sscanf(line.c_str(), "listening portal=%d service=%d", &portalPort,
                                &servicePort) != 2) {
        error = "the server did not report its ports (got \"" + line + "\")";
        if (pid > 0)
            Terminate();
        return false;
    }
    return true;
}

int PortalProcess::Terminate(std::chrono::milliseconds limit) {
    if (pid <= 0)
        return -1;
    // main takes SIGTERM on its sigwait thread and stops the servers, so a clean stop gives exit
    // status 0.
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        // Polling with WNOHANG every 10 ms keeps the deadline in force. Past the deadline, SIGKILL
        // and a blocking waitpid reap the child.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PortalProcess::PortalUrl(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(portalPort) + target;
}

std::string PortalProcess::ServiceUrl(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(servicePort) + target;
}

std::string RunPortalCommand(const std::vector<std::string>& args, int& exitStatus) {
    exitStatus = -1;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = Spawn(args, pipeFds[1], pipeFds[0]);
    close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n = 0;
    // Reads until end of file, which comes once every holder of the write end has closed it; then
    // the child is reaped. If the spawn failed, the output is empty and the status is -1.
    while (pid > 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        exitStatus = WEXITSTATUS(status);
    return output;
}

HttpReply HttpGet(const std::string& url, Redirects redirects) {
    CURL* curl = curl_easy_init();
    // With Keep, redirects are not followed, so reply.location can be checked. FollowOne allows
    // exactly one hop.
    if (redirects == Redirects::FollowOne) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 1L);
    }
    HttpReply reply = Perform(curl, url);
    curl_easy_cleanup(curl);
    return reply;
}

HttpReply HttpPostForm(const std::string& url, const std::string& formBody) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, formBody.c_str());
    // The explicit size sends the whole body even if it holds NUL bytes. formBody outlives the
    // transfer because Perform finishes before this function returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(formBody.size()));
    HttpReply reply = Perform(curl, url);
    curl_easy_cleanup(curl);
    return reply;
}

std::string RawExchange(int port, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        // Reads one answer: up to the announced length, or to the close, or to a bounded
        // silence when the server never answers.
        while (!AnswerComplete(answer) && poll(&p, 1, 5000) > 0) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return answer;
}

} // namespace PortalTest
