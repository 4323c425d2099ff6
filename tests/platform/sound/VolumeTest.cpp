/*
 * Pins down the sound volume helpers: the mapping from a volume and master volume to an
 * attenuation, the clamp to the 0 to 1 range, and the shape of a fade over time. It also covers
 * the VolumeController, which pushes the product of its own volume and master volume into each
 * member as that member's master. The fade tests use a FakeSound whose signal is fired by hand.
 * Each firing steps a running fade, and the connection drops once the fade finishes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "platform/sound/FadeState.h"
#include "platform/sound/Volume.h"
#include "platform/sound/VolumeController.h"
#include "tests/platform/sound/FakeSound.h"

namespace {

TEST(VolumeTest, AttenuationFollowsTheTenDecibelsPerHalvingCurve)
{
    // Attenuation is in hundredths of a decibel and falls 1000 for each halving of volume times
    // master, e.g. 0.1 gives -1000 × log2(10) ≈ -3322. At 0.002 the result reaches the -10000
    // floor, while 0.0021 still follows the curve. A volume of 2.0 is clamped to 1 first.
    const struct {
        float volume;
        float master;
        LONG attenuation;
    } cases[] = {
        {1.0f, 1.0f, 0},        {0.75f, 1.0f, -415},    {0.5f, 1.0f, -1000},    {0.25f, 1.0f, -2000},
        {0.1f, 1.0f, -3322},    {0.01f, 1.0f, -6644},   {0.0021f, 1.0f, -8895}, {0.002f, 1.0f, -10000},
        {0.0f, 1.0f, -10000},   {1.0f, 0.5f, -1000},    {0.5f, 0.5f, -2000},    {2.0f, 1.0f, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GX4::VolumeToAttenuation(c.volume, c.master), c.attenuation) << c.volume << " x " << c.master;
    }
}

TEST(VolumeTest, ClampKeepsZeroToOneAndTurnsNanIntoOne)
{
    // NaN becomes 1, so a bad input plays at full volume rather than silence.
    const struct {
        float in;
        float out;
    } cases[] = {{1.5f, 1.0f}, {1.0f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {0.0f, 0.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {-std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(GX4::ClampVolume(c.in), c.out) << c.in;
    }
}

TEST(VolumeTest, FadeStepShapesTheRampByItsExponent)
{
    // The volume is start + (target - start) × t^exponent, with t the elapsed share of the
    // duration. For example, exponent 2 at t = 0.5 gives 1 - 0.25 = 0.75. Exponent 0 reaches the
    // target at once, but the fade still only reports finished after the whole duration.
    const struct {
        float exponent;
        std::int64_t elapsedMs;
        float expected;
    } cases[] = {{1.0f, 0, 1.0f},   {1.0f, 250, 0.75f}, {1.0f, 500, 0.5f},  {2.0f, 500, 0.75f},
                 {0.5f, 250, 0.5f}, {0.0f, 0, 0.0f},    {1.0f, 1000, 0.0f}, {1.0f, 5000, 0.0f}};
    for (const auto& c : cases) {
        GX4::FadeState fade = GX4::FadeState::Begin(1.0f, 0.0f, 1000, c.exponent);
        bool finished = false;
        // VolumeAt takes microseconds, hence the factor of 1000.
        const float volume = fade.VolumeAt(fade.startTime + c.elapsedMs * 1000, finished);
        EXPECT_NEAR(volume, c.expected, 1e-6) << c.exponent << " at " << c.elapsedMs;
        EXPECT_EQ(finished, c.elapsedMs >= 1000);
    }
}

// A member that records the master volume it was given.
class Member final : public GX4::IVolume {
public:
    // Reports the product, so a test reads the pushed master by itself from the master field.
    float GetVolume() override { return volume * master; }
    void SetVolume(float v) override { volume = GX4::ClampVolume(v); }
    void SetMasterVolume(float v) override
    {
        master = GX4::ClampVolume(v);
        ++calls;
    }
    std::atomic<float> volume{1.0f};
    std::atomic<float> master{1.0f};
    std::atomic<int> calls{0};
};

TEST(VolumeControllerTest, PushesItsProductIntoLiveMembersAndDropsDeadOnes)
{
    GX4::VolumeController controller;
    // Add pushes the current product into the new member straight away, not only on the next
    // change.
    controller.SetVolume(0.5f);
    auto first = std::make_shared<Member>();
    auto second = std::make_shared<Member>();
    controller.Add(first);
    EXPECT_FLOAT_EQ(first->master, 0.5f);
    controller.Add(second);
    controller.Add(second);  // listed twice, set twice

    second->calls = 0;
    controller.SetMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(first->master, 0.25f);
    EXPECT_FLOAT_EQ(second->master, 0.25f);
    EXPECT_EQ(second->calls, 2);
    EXPECT_FLOAT_EQ(controller.GetVolume(), 0.25f);

    // The controller keeps no strong reference, so the member dies and later pushes skip it.
    std::weak_ptr<Member> gone = first;
    first.reset();
    controller.SetVolume(1.0f);
    EXPECT_TRUE(gone.expired());
    EXPECT_FLOAT_EQ(second->master, 0.5f);
}

TEST(VolumeControllerTest, NestedControllersAndTheLastApplyWins)
{
    GX4::VolumeController outer;
    auto inner = std::make_shared<GX4::VolumeController>();
    GX4::VolumeController other;
    auto member = std::make_shared<Member>();
    outer.Add(inner);
    inner->Add(member);
    other.Add(member);
    // Outer pushes 0.5 into inner's master, and inner pushes its product 1 × 0.5 on to the member.
    outer.SetVolume(0.5f);
    EXPECT_FLOAT_EQ(member->master, 0.5f);
    other.SetVolume(0.8f);
    EXPECT_FLOAT_EQ(member->master, 0.8f);
}

TEST(VolumeControllerTest, FadeSetsTheUnclampedTargetAndMembersClampIt)
{
    auto sound = std::make_shared<SoundTest::FakeSound>();
    GX4::VolumeController controller;
    controller.SetSound(sound);
    auto member = std::make_shared<Member>();
    controller.Add(member);
    controller.SetVolume(0.5f);
    // The target 2.0 stays unclamped in the controller, and only the member's SetMasterVolume
    // clamps it to 1.
    controller.Fade(2.0f, 30, 1.0f);
    sound->signal();
    EXPECT_GE(controller.GetVolume(), 0.5f);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    sound->signal();
    EXPECT_FLOAT_EQ(controller.GetVolume(), 2.0f);
    EXPECT_FLOAT_EQ(member->master, 1.0f);
    EXPECT_EQ(sound->signal.num_slots(), 0u);  // the finished step disconnected itself

    controller.Fade(0.0f, 100000, 0.0f);  // exponent 0 jumps at the first step
    sound->signal();
    EXPECT_FLOAT_EQ(controller.GetVolume(), 0.0f);
    controller.Fade(1.0f, 0, 1.0f);  // replaces the running fade, ends at the first step
    // The exponent-0 fade had not finished, so its slot was still connected. One slot here means
    // Fade replaced it rather than adding a second.
    EXPECT_EQ(sound->signal.num_slots(), 1u);
    sound->signal();
    EXPECT_FLOAT_EQ(controller.GetVolume(), 1.0f);
}

TEST(VolumeControllerTest, AFadeNeverReachesADestroyedController)
{
    auto sound = std::make_shared<SoundTest::FakeSound>();
    auto member = std::make_shared<Member>();
    // The worker fires while controllers are made, faded and destroyed on another thread.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done) {
            sound->signal();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto controller = std::make_unique<GX4::VolumeController>();
        controller->SetSound(sound);
        controller->Add(member);
        controller->Fade(0.0f, 1000, 1.0f);
        controller->Add(std::make_shared<Member>());
    }
    done = true;
    worker.join();
    // Each destroyed controller leaves no slot behind, even with its fade still running.
    EXPECT_EQ(sound->signal.num_slots(), 0u);
}

TEST(VolumeControllerTest, WithoutASoundAFadeDoesNothing)
{
    GX4::VolumeController controller;
    controller.SetVolume(0.3f);
    // Without a sound nothing steps the fade, so even a zero-duration fade leaves 0.3.
    controller.Fade(1.0f, 0, 1.0f);
    EXPECT_FLOAT_EQ(controller.GetVolume(), 0.3f);
}

}  // namespace
