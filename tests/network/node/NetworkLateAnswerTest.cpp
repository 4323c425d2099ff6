// The owner learns what became of every join request it was asked about: a request the
// transport ends while the script still decides (the slot's miss limit passed, or the joining
// program began a new attempt) starts no child when the script answers late, and a script that
// took the child hears it gone; a newer request in the slot is not answered with the old answer.

#include "core/script/bind/Sqrat.h"
#include "network/node/Node.h"
#include "tests/network/node/ServerClientFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The server whose request the script's EndRequest() ends, as the transport's probe thread would.
Orrery::NetworkServer* endingServer = nullptr;

SQInteger EndRequest(HSQUIRRELVM)
{
    if (endingServer != nullptr) endingServer->OnDisconnectChild(0);
    return 0;
}

struct LateAnswerCase {
    const char* name;
    bool answer;
    bool ends;          // the transport ends the request while the script decides
    bool newerRequest;  // and a newer request takes the slot after the answer
    std::vector<std::pair<std::uint32_t, bool>> answers;  // what the transport is told
    int gone;                                             // DisconnectChild calls
};

class NetworkLateAnswerTest : public NetTest::ServerClientFixture, public ::testing::WithParamInterface<LateAnswerCase> {
protected:
    void SetUp() override
    {
        const LateAnswerCase& c = GetParam();
        SetUpNodes(std::string("asked <- 0; gone <- 0; ends <- ") + (c.ends ? "true" : "false") +
                   "; answer <- " + (c.answer ? "true" : "false") +
                   "; server.ConnectRequest = function(i, v, q, r) { ::asked++; if (::asked == 1 && ::ends) EndRequest();"
                   " return ::asked == 1 ? ::answer : true; };"
                   "server.DisconnectChild = function(i) { ::gone++; };");
        Sqrat::RootTable(Engine().Vm()).SquirrelFunc("EndRequest", &EndRequest);
        endingServer = server.get();
    }
    void TearDown() override
    {
        endingServer = nullptr;
        ServerClientFixture::TearDown();
    }
};

TEST_P(NetworkLateAnswerTest, ARequestEndedWhileTheScriptDecidesStartsNoChild)
{
    const LateAnswerCase& c = GetParam();
    server->OnConnectRequest(0, 0, nullptr, 0);
    Engine().Tick();
    if (c.newerRequest) {
        server->OnConnectRequest(0, 0, nullptr, 0);
        Engine().Tick();
    }
    Engine().Tick(2);
    EXPECT_EQ(serverLink->answers, c.answers);
    EXPECT_EQ(Engine().Evaluate("gone").Cast<int>(), c.gone);
    EXPECT_EQ(Engine().Evaluate("asked").Cast<int>(), c.newerRequest ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkLateAnswerTest,
    ::testing::Values(LateAnswerCase{"AnsweredTrueInTime", true, false, false, {{0, true}}, 0},
                      LateAnswerCase{"AnsweredTrueAfterTheRequestEnded", true, true, false, {}, 1},
                      LateAnswerCase{"AnsweredFalseAfterTheRequestEnded", false, true, false, {}, 0},
                      LateAnswerCase{"ANewerRequestTakesTheSlotAfterward", true, true, true, {{0, true}}, 1}),
    [](const ::testing::TestParamInfo<LateAnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
