#include "core/system/UpdateSignal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Tracked {
    std::vector<int> seen;
};

struct TrackedCase {
    const char* name;
    bool once;
    int firingsWhileAlive;
    std::vector<int> expectedSeen;
};

class ConnectTrackedTest : public ::testing::TestWithParam<TrackedCase> {};

// The receiver runs with the object while it lives (every firing, or once); once the object has
// gone the connection ends and the receiver's captures are let go.
TEST_P(ConnectTrackedTest, RunsWhileTheObjectLivesThenDisconnects)
{
    const TrackedCase& c = GetParam();
    Orrery::UpdateSignal signal;
    auto object = std::make_shared<Tracked>();
    auto capture = std::make_shared<int>(0);
    const std::weak_ptr<int> captureAlive = capture;
    auto receiver = [capture, counter = 0](Tracked& tracked) mutable { tracked.seen.push_back(++counter); };
    const boost::signals2::connection connection =
        c.once ? Orrery::ConnectTrackedOnce(signal, std::weak_ptr<Tracked>(object), std::move(receiver))
               : Orrery::ConnectTracked(signal, std::weak_ptr<Tracked>(object), std::move(receiver));
    capture.reset();
    for (int firing = 0; firing < c.firingsWhileAlive; ++firing)
        signal();
    EXPECT_EQ(object->seen, c.expectedSeen);

    object.reset();
    signal();
    EXPECT_FALSE(connection.connected());
    // The signal drops a disconnected receiver at its next firing or connection.
    signal();
    EXPECT_TRUE(captureAlive.expired());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectTrackedTest,
                         ::testing::Values(TrackedCase{"every_firing", false, 3, {1, 2, 3}},
                                           TrackedCase{"never_fired", false, 0, {}},
                                           TrackedCase{"once", true, 3, {1}},
                                           TrackedCase{"once_never_fired", true, 0, {}}),
                         [](const ::testing::TestParamInfo<TrackedCase>& info) { return std::string(info.param.name); });

// A receiver that drops the last outside reference to its object still runs to its end: the
// object is held for the call.
TEST(ConnectTrackedTest, ObjectLivesThroughTheCall)
{
    Orrery::UpdateSignal signal;
    auto object = std::make_shared<Tracked>();
    std::weak_ptr<Tracked> observed = object;
    bool aliveAtEnd = false;
    Orrery::ConnectTracked(signal, observed, [&](Tracked& tracked) {
        object.reset();
        tracked.seen.push_back(1);
        aliveAtEnd = !observed.expired();
    });
    signal();
    EXPECT_TRUE(aliveAtEnd);
    EXPECT_TRUE(observed.expired());
}

}  // namespace
