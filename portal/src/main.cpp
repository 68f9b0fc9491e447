// quorvan-portal: the demo portal web site and service host on 127.0.0.1.
#include "PortalOptions.h"
#include "PortalServer.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

using namespace Portal;

namespace {

int Inspect(const PortalOptions& options) {
    std::string error;
    auto database = Database::Open(options.dataDirectory / "portal.sqlite", error);
    const auto installer = database ? LoadInstaller(options.manifest, error) : std::nullopt;
    if (!installer) {
        std::cerr << "quorvan-portal: " << error << "\n";
        return 1;
    }
    const std::string serviceBase = "http://127.0.0.1:" + std::to_string(options.servicePort);
    std::cout << InspectionText(options.manifest, *installer, serviceBase, database->Reports(1000));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Termination requests are taken by one thread with sigwait, so stopping the servers
    // happens in ordinary code; every thread started later inherits this mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), commandLine, error)) {
        std::cerr << "quorvan-portal: " << error << "\n\n" << UsageText();
        return 2;
    }
    if (commandLine.help) {
        std::cout << UsageText();
        return 0;
    }
    if (commandLine.inspect)
        return Inspect(commandLine.options);

    PortalServer server(std::move(commandLine.options));
    if (!server.Start(error)) {
        std::cerr << "quorvan-portal: " << error << "\n";
        return 1;
    }
    std::printf("listening portal=%d service=%d\n", server.PortalPort(), server.ServicePort());
    std::fflush(stdout);

    std::atomic<bool> signalled = false;
    std::thread signalThread([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        signalled = true;
        server.Stop();
    });
    server.Run();
    if (signalled) {
        signalThread.join();
        return 0;
    }
    // A host stopped by itself; wake the signal thread so it can be joined.
    kill(getpid(), SIGTERM);
    signalThread.join();
    std::cerr << "quorvan-portal: a server stopped unexpectedly\n";
    return 1;
}
