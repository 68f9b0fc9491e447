#pragma once

#include "Database.h"
#include "InstallReport.h"
#include "UpdateManifest.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace Portal {

struct PortalOptions {
    int portalPort = QUORVAN_DEFAULT_PORTAL_PORT;
    int servicePort = QUORVAN_DEFAULT_SERVICE_PORT;
    std::filesystem::path dataDirectory;
    std::filesystem::path contentDirectory;
    UpdateManifest manifest;
    ReportSecret secret = BuiltInReportSecret();
    bool quiet = false;
};

// The two hosts the browser and the statistics library talk to, both on 127.0.0.1: the
// portal web site and the publisher's service host (updates, installers, install reports).
class PortalServer {
public:
    explicit PortalServer(PortalOptions options);
    ~PortalServer();

    // Opens the database, prepares the installer and binds both ports (0 picks a free one).
    bool Start(std::string& error);
    int PortalPort() const { return portalPort; }
    int ServicePort() const { return servicePort; }
    std::string ServiceBase() const;

    // Serves until Stop; safe to call Stop from any thread, before or during Run.
    void Run();
    void Stop();

private:
    void ConfigureCommon(httplib::Server& server, const char* hostName);
    void HandleSite(const httplib::Request& req, httplib::Response& res);
    void HandleSitePost(const httplib::Request& req, httplib::Response& res);
    void HandleService(const httplib::Request& req, httplib::Response& res);
    void HandleReport(const httplib::Request& req, const std::string& rawQuery,
                      httplib::Response& res);
    bool ServeContent(std::string_view relative, httplib::Response& res) const;

    PortalOptions options;
    std::filesystem::path contentRoot; // canonical
    std::unique_ptr<Database> database;
    std::optional<Installer> installer;
    std::unique_ptr<httplib::Server> portal;
    std::unique_ptr<httplib::Server> service;
    int portalPort = 0;
    int servicePort = 0;

    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopRequested = false;
};

// What the inspection page and command show: the update manifest and the recorded reports.
std::string InspectionHtml(const UpdateManifest& manifest, const Installer& installer,
                           const std::string& serviceBase,
                           const std::vector<ReportRecord>& reports);
std::string InspectionText(const UpdateManifest& manifest, const Installer& installer,
                           const std::string& serviceBase,
                           const std::vector<ReportRecord>& reports);

} // namespace Portal
