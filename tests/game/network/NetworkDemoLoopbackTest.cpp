// The demo's network roles as real instances of the game program over 127.0.0.1, started and
// stopped as a person at three terminals would: what each window's title says as servers and
// players come and go. The archive holds the demo's own boot.nut and network.nut (on a free port
// instead of 7320, so that a demo already running on the machine does not answer) behind a boot
// script that writes each new window title to standard output.

#include <gtest/gtest.h>

#include "tests/game/network/DemoInstance.h"
#include "tests/network/support/LossyRelay.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace GameTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProgram = fs::path(VIREO_BINARY_DIR) / "bin" / "vireo";
const fs::path kArchiveTool = fs::path(VIREO_BINARY_DIR) / "bin" / "gxpk";
const fs::path kScripts = fs::path(VIREO_SOURCE_DIR) / "game" / "data" / "script";

// Each new title goes to standard output, then the demo boots as it ships.
const char kBootScript[] = R"(
{
    local showTitle = ::SetWindowText;
    local shown = {text = null};
    ::SetWindowText <- function(text) {
        if (text != shown.text) {
            shown.text = text;
            local line = "title: " + text + "\n";
            local bytes = blob(line.len());
            foreach (c in line) bytes.writen(c, 'b');
            stdout.writeblob(bytes);
            stdout.flush();
        }
        showTitle(text);
    };
}
orrery.CompileFile("data/script/demo-boot.nut", null);
)";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A UDP port on 127.0.0.1 that nothing holds right now.
int FreePort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(s);
    return port;
}

std::function<bool(const std::string&)> Says(const std::string& link)
{
    return [field = "| " + link + " |"](const std::string& title) { return title.find(field) != std::string::npos; };
}

class NetworkDemoLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("vireo-network-demo-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        port_ = FreePort();
        ASSERT_GT(port_, 0);
        Pack(folder_, port_);
    }

    // Packs the demo into folder/vireo.pak, on `port` instead of 7320.
    void Pack(const fs::path& folder, int port)
    {
        const fs::path stage = folder / "stage" / "data" / "script";
        fs::create_directories(stage);
        std::string network = ReadText(kScripts / "network.nut");
        const std::string portLine = "const kPort = 7320;";
        const std::size_t at = network.find(portLine);
        ASSERT_NE(at, std::string::npos) << "network.nut no longer says " << portLine;
        network.replace(at, portLine.size(), "const kPort = " + std::to_string(port) + ";");
        std::ofstream(stage / "network.nut") << network;
        std::ofstream(stage / "demo-boot.nut") << ReadText(kScripts / "boot.nut");
        std::ofstream(stage / "boot.nut") << kBootScript;
        const std::string command = kArchiveTool.string() + " build --key " + VIREO_ARCHIVE_KEY_FILE + " --out " +
                                    (folder / "vireo.pak").string() + " " + (folder / "stage").string() +
                                    " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    void TearDown() override
    {
        instances_.clear();
        fs::remove_all(folder_);
    }

    // Starts an instance in the role, as `scripts/play ROLE` in a terminal of its own (from
    // another folder: an archive of its own).
    DemoInstance& Start(const std::string& role, const fs::path& folder = {})
    {
        const std::string name = role + "-" + std::to_string(instances_.size());
        instances_.push_back(std::make_unique<DemoInstance>(kProgram, folder.empty() ? folder_ : folder, role, name));
        return *instances_.back();
    }

    fs::path folder_;
    int port_ = 0;
    std::vector<std::unique_ptr<DemoInstance>> instances_;
};

// A join that goes unanswered says so after three seconds: the first one, with no server yet,
// and the one after the server went, which first says what ended the last link.
TEST_F(NetworkDemoLoopbackTest, AJoinAfterTheServerWentSaysTooThatTheServerDoesNotAnswer)
{
    DemoInstance& client = Start("client");
    const int firstQuiet = client.WaitForTitle(Says("joining, no answer from the server yet"), 0, 20s);
    ASSERT_GE(firstQuiet, 0) << client.Report();
    DemoInstance& server = Start("server");
    const int playing = client.WaitForTitle(Says("playing"), firstQuiet, 30s);
    ASSERT_GE(playing, 0) << client.Report() << server.Report();

    EXPECT_EQ(server.Stop(10s), 0) << server.Report();
    const int gone = client.WaitForTitle(Says("server gone"), playing, 40s);
    ASSERT_GE(gone, 0) << client.Report();
    const int again = client.WaitForTitle(Says("joining again (last time: server gone)"), gone, 20s);
    ASSERT_GE(again, 0) << client.Report();
    // Two seconds go by before the retry and three more before it says so; a generous bound.
    EXPECT_GE(client.WaitForTitle(Says("joining, no answer from the server yet"), again, 15s), 0) << client.Report();
}

// The player leaves: the spectator, still there, plays the match to the server's last step and
// shows it over. Another player joins: the spectator watches the new match from its first step,
// as it watched the first.
TEST_F(NetworkDemoLoopbackTest, ASpectatorShowsTheMatchOverAndWatchesTheNextWhenAnotherPlayerJoins)
{
    DemoInstance& server = Start("server");
    DemoInstance& first = Start("client");
    ASSERT_GE(first.WaitForTitle(Says("playing"), 0, 30s), 0) << first.Report() << server.Report();
    DemoInstance& spectator = Start("spectator");
    const auto watchedTo = [](long steps) {
        return [steps](const std::string& title) {
            return Says("watching")(title) && TitleNumber(title, "step") >= steps;
        };
    };
    ASSERT_GE(spectator.WaitForTitle(watchedTo(120), 0, 30s), 0) << spectator.Report() << server.Report();

    const std::size_t before = spectator.Titles().size();
    EXPECT_EQ(first.Stop(10s), 0) << first.Report();
    const int left = server.WaitForTitle(Says("player left"), 0, 30s);
    ASSERT_GE(left, 0) << server.Report();
    const long lastStep = TitleNumber(server.Titles()[left], "step");
    const int over = spectator.WaitForTitle(
        [lastStep](const std::string& title) { return Says("match over")(title) && TitleNumber(title, "step") == lastStep; },
        before, 20s);
    ASSERT_GE(over, 0) << "no \"match over\" at step " << lastStep << "\n" << spectator.Report() << server.Report();
    const long stepsWatched = TitleNumber(spectator.Titles()[over], "step");

    DemoInstance& second = Start("client");
    ASSERT_GE(second.WaitForTitle(Says("playing"), 0, 30s), 0) << second.Report() << server.Report();
    // Until then the match stays over; then the spectator watches the next one.
    const int again = spectator.WaitForTitle(Says("watching"), over, 20s);
    ASSERT_GE(again, 0) << spectator.Report() << server.Report();
    for (int i = over; i < again; ++i)
        EXPECT_TRUE(Says("match over")(spectator.Titles()[i])) << spectator.Titles()[i];
    EXPECT_LT(TitleNumber(spectator.Titles()[again], "step"), stepsWatched)
        << "the new match is not counted from its first step: " << spectator.Titles()[again];
    EXPECT_GE(spectator.WaitForTitle(watchedTo(120), again, 20s), 0) << spectator.Report() << server.Report();
}

// The player's network goes silent for 12 s (both sides time the link out), then comes back: the
// player joins again from the same address, its hello is answered and it plays on, and the title
// never says "no answer" after the rejoin.
TEST_F(NetworkDemoLoopbackTest, APlayerSilencedUntilBothSidesGaveUpJoinsAgainAndPlaysOn)
{
    DemoInstance& server = Start("server");
    NetTest::LossyRelay relay(static_cast<std::uint16_t>(port_), {}, 96);
    const fs::path behindRelay = folder_ / "behind-relay";
    Pack(behindRelay, relay.Port());
    DemoInstance& client = Start("client", behindRelay);
    const int playing = client.WaitForTitle(Says("playing"), 0, 30s);
    ASSERT_GE(playing, 0) << client.Report() << server.Report();

    relay.Silence(true);
    const int gone = client.WaitForTitle(Says("server gone"), playing, 30s);
    ASSERT_GE(gone, 0) << client.Report();
    const int left = server.WaitForTitle(Says("player left"), 0, 30s);
    ASSERT_GE(left, 0) << server.Report();
    relay.Silence(false);
    const int again = client.WaitForTitle(Says("playing"), gone, 30s);
    ASSERT_GE(again, 0) << client.Report() << server.Report();
    // The async hello answered false after about 4 s on a refused link: watch longer than that.
    const int noAnswer = client.WaitForTitle(Says("no answer"), again, 6s);
    EXPECT_LT(noAnswer, 0) << client.Report() << server.Report();
    const auto steppedTo = [](long steps) {
        return [steps](const std::string& title) { return Says("playing")(title) && TitleNumber(title, "step") >= steps; };
    };
    EXPECT_GE(server.WaitForTitle(steppedTo(60), left, 20s), 0) << server.Report();
}

// Every data datagram the server sends the player is lost for its first seconds (the join, the
// probes and the player's own data pass): the player's hello answers false though the server
// took it and began the match. The player says so and asks again, and once the path carries the
// server's data it plays the match the server began, in step with it.
TEST_F(NetworkDemoLoopbackTest, APlayerWhoseHelloWentUnacknowledgedPlaysTheMatchTheServerBegan)
{
    DemoInstance& server = Start("server");
    NetTest::LossyRelay relay(static_cast<std::uint16_t>(port_), {}, 97);
    relay.DropKind(17);  // the parent's data on a link: acknowledgements, the match's start and frames
    const fs::path behindRelay = folder_ / "behind-relay";
    Pack(behindRelay, relay.Port());
    DemoInstance& client = Start("client", behindRelay);
    ASSERT_GE(server.WaitForTitle(Says("playing"), 0, 30s), 0) << server.Report() << client.Report();
    const int unanswered =
        client.WaitForTitle([](const std::string& title) { return title.find("| no answer") != std::string::npos; }, 0, 30s);
    ASSERT_GE(unanswered, 0) << client.Report();
    relay.DropKind(-1);
    const auto steppedTo = [](long steps) {
        return [steps](const std::string& title) { return Says("playing")(title) && TitleNumber(title, "step") >= steps; };
    };
    EXPECT_GE(client.WaitForTitle(steppedTo(60), unanswered, 20s), 0) << client.Report() << server.Report();
    EXPECT_GE(server.WaitForTitle(steppedTo(60), 0, 20s), 0) << server.Report();
}

}  // namespace
}  // namespace GameTests
