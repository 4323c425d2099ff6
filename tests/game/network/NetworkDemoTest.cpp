// The demo's network script on stand-in nodes: the test plays the transport's part (a join that
// nobody answers ends as a rejection with value 1 and no reply, a server's refusal carries its
// reply, a parent that goes away says so) and reads the window title the script sets each tick.

#include <gtest/gtest.h>

#include "core/script/ScriptHost.h"

#include <squirrel.h>

#include <fstream>
#include <sstream>
#include <string>

namespace GameTests {
namespace {

// What the script uses of the engine and of boot.nut, with nodes that record the calls made to
// them and answer as told (`connectAnswer`, `net.delay`).
const char kStandIns[] = R"(
const kEscapeKey = 1;
ticks <- 0;
title <- "";
connectAnswer <- true;
connectState <- 3;
updateFunction <- null;
function SetWindowText(text) { ::title = text; }
function ExitGame() {}
class StandInInput {
    function SetDeviceAssignDefault(index) {}
    function Update() {}
}
class StandInNode {
    connects = 0;
    streamEnds = 0;
    delay = 0x0FFFFFFF;
    device = [];
    recorder = null;
    ConnectRequest = null;
    DisconnectChild = null;
    ReceiveFromChild = null;
    ConnectComplete = null;
    ConnectReject = null;
    DisconnectParent = null;
    ReceiveFromParent = null;
    // The functions given to SendToParentAsync, oldest first; SyncInput answers true this many times.
    hellos = null;
    syncSteps = 0;
    constructor() { recorder = {userdata = {}}; hellos = []; }
    function Init(port, children) { return true; }
    function Connect(host, port, request) { connects++; return ::connectAnswer; }
    function BeginSyncInput(input, count, flag) {}
    function SyncInput() { if (syncSteps <= 0) return false; syncSteps--; return true; }
    function SendToParentAsync(table, done) { hellos.append(done); }
    function BeginStreaming() { return true; }
    function EndStreaming() { streamEnds++; }
    function BeginStreamingPlay(started, ended) { return true; }
    function StreamingPlay() { return false; }
    function GetInputDelay(index) { return delay; }
    function GetConnectState() { return ::connectState; }
}
orrery <- {
    InputSingle = StandInInput,
    NetworkServer = StandInNode,
    NetworkClient = StandInNode,
    function IsKeyDown(key) { return false; }
    function SetGlobalUpdateFunction(f) { ::updateFunction = f; }
};
)";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class NetworkDemoTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (vm_ != nullptr)
            sq_close(vm_);
    }

    // Starts the script in the given role, after the given changes to the stand-ins.
    void Start(const std::string& role, const std::string& setUp = "")
    {
        vm_ = Orrery::CreateScriptVM();
        ASSERT_NE(vm_, nullptr);
        ASSERT_EQ(Run(kStandIns, "stand-ins"), "");
        ASSERT_EQ(Run("role <- \"" + role + "\";" + setUp, "role"), "");
        const std::string script = ReadFile(VIREO_SOURCE_DIR "/game/data/script/network.nut");
        ASSERT_FALSE(script.empty());
        ASSERT_EQ(Run(script, "network.nut"), "");
    }

    // Runs source at the root; the error's text, or empty.
    std::string Run(const std::string& source, const char* name = "test")
    {
        const SQInteger top = sq_gettop(vm_);
        if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()), name, SQFalse)))
            return std::string("does not compile: ") + name;
        sq_pushroottable(vm_);
        std::string error;
        if (SQ_FAILED(sq_call(vm_, 1, SQFalse, SQFalse))) {
            sq_getlasterror(vm_);
            const SQChar* text = "";
            sq_tostring(vm_, -1);
            sq_getstring(vm_, -1, &text);
            error = std::string("fails: ") + text;
        }
        sq_settop(vm_, top);
        return error;
    }

    std::string String(const std::string& expression)
    {
        EXPECT_EQ(Run("::result <- (" + expression + ").tostring();"), "") << expression;
        const SQInteger top = sq_gettop(vm_);
        sq_pushroottable(vm_);
        sq_pushstring(vm_, "result", -1);
        const SQChar* text = "";
        if (SQ_SUCCEEDED(sq_get(vm_, -2)))
            sq_getstring(vm_, -1, &text);
        std::string value = text;
        sq_settop(vm_, top);
        return value;
    }

    int Connects() { return std::stoi(String("::net.connects")); }
    std::string Title() { return String("::title"); }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(Run("::updateFunction();"), "");
    }

    HSQUIRRELVM vm_ = nullptr;
};

// Until a delay is measured the node reports 0x0FFFFFFF: the title shows none.
TEST_F(NetworkDemoTest, TheTitleShowsNoDelayBeforeOneIsMeasured)
{
    for (const char* role : {"server", "client", "spectator"}) {
        SCOPED_TRACE(role);
        Start(role);
        Tick();
        EXPECT_EQ(Title().find("268435455"), std::string::npos) << Title();
        EXPECT_NE(Title().find("| delay - |"), std::string::npos) << Title();
        ASSERT_EQ(Run("::net.delay = 40;"), "");
        Tick();
        EXPECT_NE(Title().find("| delay 40 |"), std::string::npos) << Title();
        sq_close(vm_);
        vm_ = nullptr;
    }
}

// No server: the join runs on unanswered; the title says so long before the transport gives
// up, and after it gives up (a rejection with value 1 and no reply) the client tries again.
TEST_F(NetworkDemoTest, AClientWithNoServerSaysNobodyAnswersAndKeepsTrying)
{
    Start("client");
    EXPECT_EQ(Connects(), 1);
    Tick();
    EXPECT_NE(Title().find("| joining |"), std::string::npos) << Title();
    Tick(200);
    EXPECT_NE(Title().find("no answer from the server"), std::string::npos) << Title();
    ASSERT_EQ(Run("::connectState = 7; ::net.ConnectReject(1, {});"), "");
    Tick();
    EXPECT_NE(Title().find("no answer from the server"), std::string::npos) << Title();
    EXPECT_EQ(Title().find("turned away"), std::string::npos) << Title();
    Tick(200);
    EXPECT_EQ(Connects(), 2);
    EXPECT_NE(Title().find("joining again"), std::string::npos) << Title();
    // A timed-out join is told by its value and empty reply alone as well.
    ASSERT_EQ(Run("::connectState = 1; ::net.ConnectReject(1, {});"), "");
    Tick();
    EXPECT_NE(Title().find("no answer from the server"), std::string::npos) << Title();
    Tick(200);
    EXPECT_EQ(Connects(), 3);
}

// The server's refusal carries its reason, which the client shows, and the client tries again.
TEST_F(NetworkDemoTest, AServersRefusalIsToldFromSilence)
{
    Start("server");
    ASSERT_EQ(Run("::reply <- {}; ::accepted <- ::net.ConnectRequest(1, 1, {game = \"vireo-demo\", role = \"spectator\"}, ::reply);"), "");
    EXPECT_EQ(String("::accepted"), "false");
    const std::string reason = String("::reply.reason");
    EXPECT_FALSE(reason.empty());
    ASSERT_EQ(Run("::reply <- {}; ::accepted <- ::net.ConnectRequest(0, 1, {game = \"vireo-demo\", role = \"client\"}, ::reply);"), "");
    EXPECT_EQ(String("::accepted"), "true");
    sq_close(vm_);
    vm_ = nullptr;

    Start("client");
    ASSERT_EQ(Run("::net.ConnectReject(1, {reason = \"" + reason + "\"});"), "");
    Tick();
    EXPECT_NE(Title().find("turned away: " + reason), std::string::npos) << Title();
    Tick(200);
    EXPECT_EQ(Connects(), 2);
}

// The player's leaving ends the match and its stream, so that spectators are told it is over; a
// spectator's leaving ends nothing.
TEST_F(NetworkDemoTest, ThePlayersLeavingEndsTheStream)
{
    Start("server");
    ASSERT_EQ(Run("::net.ReceiveFromChild(0, {hello = 1});"), "");
    Tick();
    EXPECT_NE(Title().find("| playing |"), std::string::npos) << Title();
    ASSERT_EQ(Run("::net.DisconnectChild(1);"), "");
    Tick();
    EXPECT_EQ(String("::net.streamEnds"), "0");
    EXPECT_NE(Title().find("| playing |"), std::string::npos) << Title();
    ASSERT_EQ(Run("::net.DisconnectChild(0);"), "");
    Tick();
    EXPECT_EQ(String("::net.streamEnds"), "1");
    EXPECT_NE(Title().find("| player left |"), std::string::npos) << Title();
}

// A server that goes away and comes back takes the client again: the client keeps trying, and
// its retry says when the server does not answer.
TEST_F(NetworkDemoTest, AfterTheServerIsGoneTheClientTriesAgain)
{
    for (const char* role : {"client", "spectator"}) {
        SCOPED_TRACE(role);
        Start(role);
        ASSERT_EQ(Run("::net.ConnectComplete(0, 0, {});"), "");
        Tick(10);
        ASSERT_EQ(Run("::net.DisconnectParent();"), "");
        Tick();
        EXPECT_NE(Title().find("server gone"), std::string::npos) << Title();
        Tick(200);
        EXPECT_EQ(Connects(), 2);
        EXPECT_NE(Title().find("| joining again (last time: server gone) |"), std::string::npos) << Title();
        // The retry goes unanswered as long as a first join did: it says so as that one does.
        Tick(120);
        EXPECT_NE(Title().find("| joining, no answer from the server yet |"), std::string::npos) << Title();
        ASSERT_EQ(Run("::net.ConnectComplete(0, 0, {});"), "");
        Tick();
        EXPECT_EQ(Title().find("server gone"), std::string::npos) << Title();
        sq_close(vm_);
        vm_ = nullptr;
    }
}

// The player's hello answers false (its acknowledgements may all have been lost while the server
// took it and began the match): the player says so and asks again while its link stands, plays
// the match once it runs, and a late false then changes nothing.
TEST_F(NetworkDemoTest, APlayerWhoseHelloWentUnansweredAsksAgainAndPlaysTheMatch)
{
    Start("client");
    ASSERT_EQ(Run("::net.ConnectComplete(0, 0, {});"), "");
    ASSERT_EQ(String("::net.hellos.len()"), "1");
    ASSERT_EQ(Run("::net.hellos[0](false);"), "");
    Tick();
    EXPECT_NE(Title().find("| no answer yet, asking again |"), std::string::npos) << Title();
    Tick(70);
    ASSERT_EQ(String("::net.hellos.len()"), "2") << "the player did not ask again";
    ASSERT_EQ(Run("::net.syncSteps = 3;"), "");
    Tick();
    EXPECT_NE(Title().find("| playing | delay - | step 3 |"), std::string::npos) << Title();
    ASSERT_EQ(Run("::net.hellos[1](false);"), "");
    Tick(70);
    EXPECT_NE(Title().find("| playing |"), std::string::npos) << Title();
    EXPECT_EQ(String("::net.hellos.len()"), "2");
    // The answer of a hello sent on an ended link says nothing of the next one.
    ASSERT_EQ(Run("::net.DisconnectParent(); ::net.ConnectComplete(0, 0, {}); ::net.hellos[0](false);"), "");
    Tick();
    EXPECT_NE(Title().find("| joined |"), std::string::npos) << Title();
}

// A join that cannot even begin says so and is tried again.
TEST_F(NetworkDemoTest, AJoinThatCannotBeginIsTriedAgain)
{
    Start("client", "::connectAnswer = false;");
    Tick();
    EXPECT_NE(Title().find("cannot connect"), std::string::npos) << Title();
    Tick(200);
    EXPECT_NE(Title().find("cannot connect"), std::string::npos) << Title();
    EXPECT_GE(Connects(), 2);
}

}  // namespace
}  // namespace GameTests
