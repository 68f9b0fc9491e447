/*
 * Runs two HTTP servers on the loopback address from one object. Start creates the data folder,
 * resolves the content folder, opens the database and loads the installer, then builds both
 * servers with shared limits and hooks and binds their ports. Run serves each server on its own
 * thread until Stop sets the shared flag under stopLock. Every request passes the pre-routing
 * check before it reaches HandleSite, HandleSitePost or HandleService. ServeContent answers static
 * files for both hosts from the canonical content root. Start must succeed before Run, because Run
 * dereferences both servers.
 */
#include "PortalServer.h"

#include "PortalPages.h"
#include "UrlCoding.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace Portal {

namespace {

namespace fs = std::filesystem;

// Both hosts bind only to this address, and ServiceBase builds its URLs from it, so the links
// handed to clients point back at the same interface.
constexpr const char* kListenAddress = "127.0.0.1";

// Gives the Chinese text for the error page. Any code not listed, 500 among them, gets the generic
// "cannot process the request" message.
std::string_view StatusMessage(int status) {
    switch (status) {
    case 400:
        return "请求格式不正确。";
    case 403:
        return "没有访问权限。";
    case 404:
        return "页面不存在。";
    case 405:
        return "不支持该请求方法。";
    case 413:
        return "请求内容过大。";
    case 414:
        return "请求地址过长。";
    default:
        return "服务器无法处理该请求。";
    }
}

// An empty result means the type is not served, and ServeContent turns that into a 404. The
// comparison is case-sensitive, so "a.CSS" is refused.
std::string_view ContentTypeFor(const fs::path& file) {
    const std::string extension = file.extension().string();
    if (extension == ".css")
        return "text/css; charset=utf-8";
    if (extension == ".js")
        return "text/javascript; charset=utf-8";
    if (extension == ".svg")
        return "image/svg+xml; charset=utf-8";
    if (extension == ".html")
        return "text/html; charset=utf-8";
    if (extension == ".txt")
        return "text/plain; charset=utf-8";
    if (extension == ".png")
        return "image/png";
    if (extension == ".jpg" || extension == ".jpeg")
        return "image/jpeg";
    if (extension == ".ico")
        return "image/x-icon";
    return {};
}

// Only plain relative names: no empty, "." or ".." segment, no backslash, no hidden file.
bool IsPlainRelativePath(std::string_view relative) {
    if (relative.empty())
        return false;
    size_t start = 0;
    // The loop runs once past the last slash, so a trailing "/" yields an empty final segment and
    // fails. For example, "css/" splits into "css" and "" and returns false.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view segment = relative.substr(start, end - start);
        if (segment.empty() || segment.front() == '.' ||
            segment.find('\\') != std::string_view::npos)
            return false;
        // After the last segment, end equals size, so start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return true;
}

// Used on Content-Length values. "12" passes, while "", "+5" and " 5" fail.
bool IsAllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

PortalServer::PortalServer(PortalOptions options) : options(std::move(options)) {}

PortalServer::~PortalServer() = default;

// Uses the bound port, so the result is meaningful only after Start; before that the port is 0.
std::string PortalServer::ServiceBase() const {
    return "http://" + std::string(kListenAddress) + ":" + std::to_string(servicePort);
}

bool PortalServer::Start(std::string& error) {
    std::error_code ec;
    // The data folder must exist first, because the database file is opened inside it.
    fs::create_directories(options.dataDirectory, ec);
    if (ec) {
        error =
            "cannot create the data folder " + options.dataDirectory.string() + ": " + ec.message();
        return false;
    }
    // canonical both checks that the folder exists and gives the resolved absolute root that
    // ServeContent compares prefixes against.
    contentRoot = fs::canonical(options.contentDirectory, ec);
    if (ec || !fs::is_directory(contentRoot)) {
        error = "no content folder at " + options.contentDirectory.string();
        return false;
    }
    database = Database::Open(options.dataDirectory / "portal.sqlite", error);
    if (!database)
        return false;
    installer = LoadInstaller(options.manifest, error);
    if (!installer)
        return false;

    portal = std::make_unique<httplib::Server>();
    service = std::make_unique<httplib::Server>();
    ConfigureCommon(*portal, "portal");
    ConfigureCommon(*service, "service");
    // The ".*" pattern sends every path to one handler, which does its own routing.
    portal->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        HandleSite(req, res);
    });
    portal->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        HandleSitePost(req, res);
    });
    service->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        HandleService(req, res);
    });

    // A requested port of 0 asks for any free port. A bound value of 0 or less counts as failure,
    // and the message reports the requested port.
    const auto bind = [&](httplib::Server& server, int requested, int& bound, const char* name) {
        if (requested == 0) {
            bound = server.bind_to_any_port(kListenAddress);
        } else if (server.bind_to_port(kListenAddress, requested)) {
            bound = requested;
        } else {
            bound = -1;
        }
        if (bound <= 0) {
            error = std::string("cannot listen for the ") + name + " on " + kListenAddress + ":" +
                    std::to_string(requested);
            return false;
        }
        return true;
    };
    // Short-circuits: if the portal cannot bind, the service host is never bound and servicePort
    // stays 0.
    return bind(*portal, options.portalPort, portalPort, "portal") &&
           bind(*service, options.servicePort, servicePort, "service host");
}

void PortalServer::ConfigureCommon(httplib::Server& server, const char* hostName) {
    // Caps request bodies at 64 KiB. Short timeouts keep idle loopback connections from holding
    // worker threads.
    server.set_payload_max_length(64 * 1024);
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(5);
    server.set_write_timeout(5);

    // Everything that reaches a handler has an origin-form target with valid escapes, so the
    // handlers never see half-parsed input.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        // A Content-Length that is present but not purely digits is rejected with 400 before any
        // routing.
        const bool badLength = req.has_header("Content-Length") &&
                               !IsAllDigits(req.get_header_value("Content-Length"));
        if (badLength || !SplitTarget(req.target)) {
            res.status = 400;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Fills the body only when none was set, so pages already rendered by the handlers keep their
    // own message. Bare statuses, such as the 400 from the pre-routing check, get the error page
    // here.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            res.set_content(ErrorPage(res.status, StatusMessage(res.status)),
                            "text/html; charset=utf-8");
    });

    // Any exception thrown in a handler becomes a 500 error page, and the exception itself is
    // discarded.
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content(ErrorPage(500, StatusMessage(500)), "text/html; charset=utf-8");
        });

    if (!options.quiet) {
        server.set_logger([hostName](const httplib::Request& req, const httplib::Response& res) {
            // ToValidUtf8 keeps the log line valid UTF-8 even when the target holds raw bytes.
            std::fprintf(stderr, "%s %s %s %d\n", hostName, req.method.c_str(),
                         ToValidUtf8(req.target).c_str(), res.status);
        });
    }
}

// On failure it sets 400 or 404 and returns false. The shown callers ignore the result and rely on
// the status and the error handler.
bool PortalServer::ServeContent(std::string_view relative, httplib::Response& res) const {
    if (!IsPlainRelativePath(relative)) {
        res.status = 400;
        return false;
    }
    // A symbolic link inside the folder must not lead out of it either.
    std::error_code ec;
    // canonical resolves links and ".." segments, so the prefix check below sees the real
    // location. A missing file sets ec and ends in 404.
    const fs::path file = fs::canonical(contentRoot / fs::path(relative), ec);
    // The trailing slash stops a sibling folder such as "content2" from matching a root named
    // "content".
    const std::string root = contentRoot.string() + "/";
    // Taken from the resolved path, so a link is served with the type of its target's extension.
    const std::string_view contentType = ContentTypeFor(file);
    if (ec || !file.string().starts_with(root) || !fs::is_regular_file(file) ||
        contentType.empty()) {
        res.status = 404;
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that could not be opened leaves the stream failed and answers 404 instead of an empty
    // 200.
    if (!in) {
        res.status = 404;
        return false;
    }
    res.set_content(bytes.str(), std::string(contentType));
    return true;
}

void PortalServer::Run() {
    // Counts the servers still inside listen_after_bind. Each serving thread decrements it when
    // its loop returns.
    std::atomic<int> running = 2;
    const auto serve = [&](httplib::Server& server) {
        server.listen_after_bind();
        // A host that stops by itself takes the other one down with it.
        --running;
        Stop();
    };
    std::thread portalThread(serve, std::ref(*portal));
    std::thread serviceThread(serve, std::ref(*service));
    {
        std::unique_lock guard(stopLock);
        // The predicate covers a Stop that came before this wait began, even one made before Run
        // was called.
        stopSignal.wait(guard, [&] { return stopRequested; });
    }
    // A server that has not yet entered its accept loop ignores stop(), so ask until both
    // have left it.
    while (running > 0) {
        portal->stop();
        service->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    portalThread.join();
    serviceThread.join();
}

void PortalServer::Stop() {
    // Stop only sets the flag and wakes Run and never waits for the servers, so it can be called
    // from a handler or from a serving thread.
    std::lock_guard guard(stopLock);
    stopRequested = true;
    stopSignal.notify_all();
}

} // namespace Portal
