#include "LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Caps on a request head, so a client that sends without end, or never finishes, cannot hold the
// single serving thread.
constexpr size_t kMaxRequestHead = 64 * 1024;
constexpr std::chrono::seconds kRequestReadLimit{5};

int BindLoopback(int& port) {
    // SOCK_CLOEXEC keeps the socket out of any process the tests start.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname reads the chosen one back, and it is
    // stored through the port reference.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind on 127.0.0.1 failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A proxy named in the environment would carry test traffic off this machine.
void KeepTrafficLocal() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
}

// Covers only the statuses listed; any other, such as 201, is sent as "201 Status".
const char* ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// The method runs up to the first space and the target lies between the first and last spaces:
// "GET /page?a=1 HTTP/1.1" gives "GET" and "/page?a=1". With one space the target is the rest of
// the line; with none, both stay empty.
LoopbackRequest ParseHead(std::string head) {
    LoopbackRequest request;
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t firstSpace = line.find(' ');
    const size_t lastSpace = line.rfind(' ');
    if (firstSpace != std::string::npos) {
        request.method = line.substr(0, firstSpace);
        request.target = lastSpace > firstSpace
                             ? line.substr(firstSpace + 1, lastSpace - firstSpace - 1)
                             : line.substr(firstSpace + 1);
    }
    request.head = std::move(head);
    return request;
}

} // namespace

// Walks the header lines after the request line; Answer trims the head to end in "\r\n", so the
// last header is read and the loop stops at the end.
std::string LoopbackRequest::Header(std::string_view name) const {
    size_t position = head.find("\r\n");
    while (position != std::string::npos && position + 2 < head.size()) {
        const size_t start = position + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end - start);
        const size_t colon = line.find(':');
        // colon == name.size() makes the whole name match, so "Cookie" does not match a "Cookie2:"
        // line.
        if (colon == name.size() && strncasecmp(line.c_str(), name.data(), name.size()) == 0) {
            // Only spaces are skipped before the value; a tab would stay part of it.
            const size_t value = line.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        position = end;
    }
    return {};
}

bool LoopbackRequest::HasHeader(std::string_view name) const {
    // The leading "\r\n" anchors the name at a line start, so "User-Agent" does not match inside
    // "X-User-Agent:".
    const std::string needle = "\r\n" + std::string(name) + ":";
    auto it = std::search(head.begin(), head.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    return it != head.end();
}

LoopbackHttpServer::LoopbackHttpServer(LoopbackHandler handler) : handler(std::move(handler)) {
    // Runs before any client connects and applies to the whole test process.
    KeepTrafficLocal();
    listener = BindLoopback(port);
    if (::listen(listener, 16) != 0) {
        ::close(listener);
        throw std::runtime_error("listen failed");
    }
    // Started last, so Serve always sees a listening socket and a filled-in port.
    thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Serve and every wait check this flag between 20 ms polls, so join returns promptly; the
    // listener is closed only once the thread has stopped using it.
    stopping = true;
    thread.join();
    ::close(listener);
}

std::string LoopbackHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port);
}

std::vector<LoopbackRequest> LoopbackHttpServer::Requests() const {
    // Returns a copy, so callers can read it while the thread keeps appending.
    std::lock_guard lock(mutex);
    return requests;
}

void LoopbackHttpServer::Serve() {
    while (!stopping) {
        pollfd waiting{listener, POLLIN, 0};
        // The 20 ms timeout returns control to the loop, so stopping is seen even when no client
        // connects.
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Handled inline: a delayed or held reply keeps the next connection waiting until it is
        // done.
        Answer(connection);
        ::close(connection);
    }
}

void LoopbackHttpServer::Answer(int connection) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + kRequestReadLimit;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        // Gives up without recording the request when stopping, when the head grows past the cap,
        // after five seconds, or when the client closes.
        if (stopping || head.size() > kMaxRequestHead ||
            std::chrono::steady_clock::now() > deadline)
            return;
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0)
            continue;
        const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0)
            return;
        head.append(buffer, static_cast<size_t>(received));
    }
    // Keeps the last header's "\r\n" and drops the blank line and any bytes that followed it.
    head.resize(head.find("\r\n\r\n") + 2);

    LoopbackRequest request = ParseHead(std::move(head));
    {
        // Recorded before the handler runs, so a request whose reply is never sent still appears
        // in Requests.
        std::lock_guard lock(mutex);
        requests.push_back(request);
    }
    const LoopbackReply reply = handler(request);
    // A client that left during the delay gets nothing.
    if (!WaitQuietly(connection, reply.delayBefore))
        return;
    size_t sent = 0;
    while (sent < reply.bytes.size() && !stopping) {
        const ssize_t written =
            ::send(connection, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            return; // the client went away
        sent += static_cast<size_t>(written);
    }
    WaitQuietly(connection, reply.holdAfter);
}

// Keeps the connection open and silent. False when the client closed it or the server stops.
bool LoopbackHttpServer::WaitQuietly(int connection, std::chrono::milliseconds duration) const {
    const auto end = std::chrono::steady_clock::now() + duration;
    char scratch[512];
    while (std::chrono::steady_clock::now() < end) {
        if (stopping)
            return false;
        pollfd waiting{connection, POLLIN, 0};
        // Incoming bytes are read and dropped; a read of 0 or an error counts as the client having
        // closed the connection.
        if (::poll(&waiting, 1, 20) > 0) {
            if (::recv(connection, scratch, sizeof scratch, MSG_DONTWAIT) <= 0)
                return false;
        }
    }
    return true;
}

std::string HttpAnswer(int status, std::string_view body, std::string_view extraHeaders,
                       bool withLength) {
    // HttpAnswer(404, "missing") gives "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\nConnection:
    // close\r\n\r\nmissing"; extra headers come before Content-Length.
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    answer += extraHeaders;
    if (withLength)
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    answer += body;
    return answer;
}

RefusingPort::RefusingPort() {
    KeepTrafficLocal();
    // Bound but never listening, so connections to the port are refused; holding the socket keeps
    // another binding from taking the port while the object lives.
    socket = BindLoopback(port);
}

RefusingPort::~RefusingPort() {
    ::close(socket);
}

std::string RefusingPort::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port);
}
