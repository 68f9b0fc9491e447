#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace PortalTest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

// The real server program, started on free ports of 127.0.0.1.
class PortalProcess {
public:
    PortalProcess() = default;
    ~PortalProcess();
    PortalProcess(const PortalProcess&) = delete;
    PortalProcess& operator=(const PortalProcess&) = delete;

    // Starts with "--portal-port 0 --service-port 0 --quiet --data <dataFolder>" and the
    // extra arguments; waits for the "listening" line.
    bool Start(const std::filesystem::path& dataFolder, const std::vector<std::string>& extra,
               std::string& error);

    // SIGTERM, then waits at most the limit; the exit status, or -1 when the process did not
    // end normally in time (it is then killed).
    int Terminate(std::chrono::milliseconds limit = std::chrono::seconds(10));

    std::string PortalUrl(const std::string& target) const;
    std::string ServiceUrl(const std::string& target) const;
    int PortalPort() const { return portalPort; }
    int ServicePort() const { return servicePort; }

private:
    pid_t pid = -1;
    int portalPort = 0;
    int servicePort = 0;
};

// Runs the server program to completion (for --inspect and --help); returns standard output.
std::string RunPortalCommand(const std::vector<std::string>& args, int& exitStatus);

struct HttpReply {
    long status = 0;
    std::string contentType;
    std::string body;
    std::string location;
    long long contentLength = -1;
    std::string error; // transfer failure, empty when a reply arrived
};

enum class Redirects { Keep, FollowOne };

// Sends the target exactly as given (no dot-segment clean-up).
HttpReply HttpGet(const std::string& url, Redirects redirects = Redirects::Keep);
HttpReply HttpPostForm(const std::string& url, const std::string& formBody);

// Writes the bytes to 127.0.0.1:port as they are and returns everything the server answered.
std::string RawExchange(int port, const std::string& request);

std::string PortalExecutable();

} // namespace PortalTest
