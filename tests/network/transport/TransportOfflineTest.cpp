#include "host/udp/UdpSocket.h"
#include "network/transport/UDP.h"
#include "tests/network/support/RecordingCallback.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kNoNamespace = 77;

bool WriteFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Enters a new network namespace (a user namespace too when not privileged) and brings its
// loopback up: 127.0.0.1 is then the machine's only IPv4 address.
bool EnterLoopbackOnlyNamespace()
{
    if (unshare(CLONE_NEWNET) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return up;
}

// Runs body in a child process inside such a namespace; its exit code, kNoNamespace when no
// namespace could be made, or -1 when it did not end within the limit (it is then killed).
int RunOffline(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        _exit(EnterLoopbackOnlyNamespace() ? body() : kNoNamespace);
    }
    if (child < 0) return kNoNamespace;
    const auto until = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Case {
    const char* name;
    std::function<int()> body;  // 0 when it went as expected, else the step that failed
};

// Numeric addresses are taken as they are and names still resolve, both with loopback as the
// only interface; and a node joins another over 127.0.0.1 there.
TEST(TransportOfflineTest, PeersOnAMachineWithOnlyLoopbackResolveAndJoin)
{
    const Case cases[] = {
        {"numeric addresses",
         [] {
             const std::pair<const char*, std::uint32_t> numeric[] = {
                 {"127.0.0.1", Host::kLoopbackAddress}, {"10.1.2.3", 0x0A010203}, {"255.255.255.255", 0xFFFFFFFF}};
             int step = 1;
             for (const auto& [text, address] : numeric) {
                 const auto resolved = Host::ResolveUdp4(text, 4321);
                 if (!resolved || resolved->address != address || resolved->port != 4321) return step;
                 ++step;
             }
             return 0;
         }},
        {"a name of this machine",
         [] {
             const auto resolved = Host::ResolveUdp4("localhost", 80);
             return resolved && resolved->address == Host::kLoopbackAddress && resolved->port == 80 ? 0 : 1;
         }},
        {"a join over 127.0.0.1",
         [] {
             NetTest::RecordingCallback serverHeard;
             NetTest::RecordingCallback clientHeard;
             GX4::UDP::Options options;
             options.timing.joinPauseMs = 10;
             GX4::UDP server(options);
             GX4::UDP client(options);
             server.SetReceiveCallback(&serverHeard);
             client.SetReceiveCallback(&clientHeard);
             serverHeard.onRequest = [&](std::uint32_t i, const std::vector<std::uint8_t>&) {
                 server.AcceptChild(i, 5, "ok", 2);
             };
             if (!server.Open(1, 0, nullptr) || !client.Open(0, 0, nullptr)) return 1;
             if (!client.Connect("127.0.0.1", server.OwnEndpoint().Port(), "hi", 2)) return 2;
             return clientHeard.WaitFor("complete", 1, 10000ms) ? 0 : 3;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = RunOffline(c.body);
        if (result == kNoNamespace) {
            GTEST_SKIP() << "no network namespace can be made here (needs unshare of the network, or user "
                            "namespaces)";
        }
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
