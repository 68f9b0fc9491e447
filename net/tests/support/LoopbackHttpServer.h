#pragma once
// A scripted HTTP server on 127.0.0.1 for tests. It answers one connection at a time: reads the
// request head, asks the handler what to do, writes the reply's bytes exactly as given (so
// tests can send malformed, cut or huge answers) and closes the connection.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct LoopbackRequest {
    std::string method;
    std::string target; // as it stands on the request line, not decoded
    std::string head;   // the whole request head

    // Value of the first header with this name (case-insensitive); empty when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

struct LoopbackReply {
    std::string bytes;
    // Silence before the first byte, and after the last one with the connection still open.
    // Both end early when the client goes away or the server stops.
    std::chrono::milliseconds delayBefore{0};
    std::chrono::milliseconds holdAfter{0};
};

using LoopbackHandler = std::function<LoopbackReply(const LoopbackRequest&)>;

class LoopbackHttpServer final {
public:
    explicit LoopbackHttpServer(LoopbackHandler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return port; }
    std::string BaseUrl() const; // "http://127.0.0.1:<port>"
    std::vector<LoopbackRequest> Requests() const;

private:
    void Serve();
    void Answer(int connection);
    bool WaitQuietly(int connection, std::chrono::milliseconds duration) const;

    LoopbackHandler handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<LoopbackRequest> requests;
    std::thread thread;
};

// A complete answer: status line, the extra header lines (each ending in "\r\n"),
// "Content-Length" unless `withLength` is false (the body then ends with the connection),
// "Connection: close", and the body.
std::string HttpAnswer(int status, std::string_view body, std::string_view extraHeaders = {},
                       bool withLength = true);

// A port on 127.0.0.1 that refuses connections while the object lives.
class RefusingPort final {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port; }
    std::string BaseUrl() const;

private:
    int socket = -1;
    int port = 0;
};
