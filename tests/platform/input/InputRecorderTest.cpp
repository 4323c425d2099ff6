/*
 * Tests the input recorder, which turns each device update into one 16-bit word per device entry
 * and plays such words back as device state. PackState pins the word layout. RecorderTest hooks a
 * fake keyboard to a device through SetInputShared and SetDeviceAssign, then drives the recorder
 * through SetDevice, BeginRecord or BeginPlay, device Update calls, and the read and append calls.
 * Two threaded tests share one recorder between a receive thread and the test thread. The last
 * suite records an input that was already held when recording began, saves and loads the replay,
 * and checks that it reads the same tick by tick.
 */
#include "platform/input/InputRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/InputCounter.h"
#include "platform/input/InputDevice.h"
#include "platform/input/InputDeviceCluster.h"
#include "tests/platform/input/FakeInput.h"
#include "tests/support/CaseName.h"

namespace {

using TestInput::kLeftKey;
using TestInput::kRightKey;
using TestInput::kUpKey;
using TestInput::kZKey;

// One packing case: the sample's two axes, the buttons to set as (index, value) pairs, and the
// word PackState must give.
struct PackCase {
    std::int32_t x;
    std::int32_t y;
    std::vector<std::pair<int, std::int32_t>> buttons;
    std::uint16_t word;
};

class PackState : public testing::TestWithParam<PackCase> {};

// By the cases, x below zero sets bit 0 and above zero bit 1, y below zero sets bit 2 and above
// zero bit 3, and button n sets bit n+4 only when its value is above zero. So x -3, y -1 and
// button 11 at 7 give 0x1 | 0x4 | 0x8000 = 0x8005, while INT_MIN or 0 on a button sets nothing.
TEST_P(PackState, FollowsTheWordLayout) {
    GX4::INPUTDEVICESTATE state;
    state.x = GetParam().x;
    state.y = GetParam().y;
    for (const auto& [button, value] : GetParam().buttons) {
        state.b[button] = value;
    }
    EXPECT_EQ(GX4::InputRecorder::PackState(state), GetParam().word);
}

// Each case is named after its expected word, so the words must stay distinct for gtest to accept
// the names.
INSTANTIATE_TEST_SUITE_P(
    Words, PackState,
    testing::Values(PackCase{1, 0, {{0, 1}}, 0x0012}, PackCase{-3, -1, {{11, 7}}, 0x8005},
                    PackCase{0, 9, {}, 0x0008}, PackCase{0, 0, {{5, -2147483647 - 1}, {6, 0}}, 0x0000},
                    PackCase{2, 2, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}},
                             0xFFFA}),
    [](const testing::TestParamInfo<PackCase>& info) { return ::Testing::CaseName("word", info.param.word); });

class RecorderTest : public testing::Test {
protected:
    // Every device in this fixture reads the fake keyboard through the keyboard assignment, so
    // keys set in input_ before Update change what the device holds.
    void SetUp() override {
        device_->SetInputShared(input_);
        device_->SetDeviceAssign(TestInput::KeyboardAssign());
    }

    // Pushes the words one by one onto entry index, as a recording would.
    void Words(std::uint32_t index, std::vector<std::uint16_t> words) {
        for (std::uint16_t word : words) {
            recorder_.PushWord(index, word);
        }
    }

    // Reads the whole entry, up to 1000 words, and trims the buffer to the count ReadWords
    // returns.
    std::vector<std::uint16_t> ReadAll(std::uint32_t index) {
        std::vector<std::uint16_t> words(1000);
        words.resize(recorder_.ReadWords(index, words, 0, 1000));
        return words;
    }

    std::shared_ptr<TestInput::FakeInput> input_ = std::make_shared<TestInput::FakeInput>();
    std::shared_ptr<GX4::InputDevice> device_ = std::make_shared<GX4::InputDevice>();
    GX4::InputRecorder recorder_;
};

TEST_F(RecorderTest, RecordsOneWordPerUpdate) {
    recorder_.SetDevice(0, device_);
    recorder_.BeginRecord(0);
    input_->keys[kRightKey] = true;
    input_->keys[kZKey] = true;
    device_->Update();
    input_->keys[kRightKey] = false;
    input_->keys[kLeftKey] = true;
    input_->keys[kUpKey] = true;
    device_->Update();
    input_->keys = {};
    device_->Update();
    // Right with Z gives 0x0002 | 0x0010 = 0x0012, so under this assignment Z is button 0. Left
    // and up with Z still held give 0x1 | 0x4 | 0x10 = 0x0015, and all keys up give 0.
    EXPECT_EQ(ReadAll(0), (std::vector<std::uint16_t>{0x0012, 0x0015, 0x0000}));
    EXPECT_EQ(recorder_.GetDeviceRecord(0)->wordCount.load(), 3u);

    // EndDevice finishes the entry. A second call and a later Update add no word, so the count
    // stays 3.
    recorder_.EndDevice(0);
    EXPECT_TRUE(recorder_.GetDeviceRecord(0)->finished.load());
    recorder_.EndDevice(0);
    device_->Update();
    EXPECT_EQ(recorder_.GetDeviceRecord(0)->wordCount.load(), 3u);
}

TEST_F(RecorderTest, PlaysWordsByTheCounterRule) {
    recorder_.SetDevice(0, device_);
    Words(0, {0x0002, 0x0002, 0x0000});
    device_->analog[0] = 0.5f;
    recorder_.BeginPlay(0);
    EXPECT_EQ(device_->analog[0], 0.0f);  // playing clears the sample
    input_->keys[kLeftKey] = true;        // the keyboard is not read while playing
    // The three words hold x on its positive side for two ticks and then let go, so x reads 1,
    // then 2, then 0, with xr left at 2.
    device_->Update();
    EXPECT_EQ(device_->x, 1);
    device_->Update();
    EXPECT_EQ(device_->x, 2);
    device_->Update();
    EXPECT_EQ(device_->x, 0);
    EXPECT_EQ(device_->xr, 2);
    EXPECT_EQ(device_->power, 0.0f);

    // Past the last word the sample stands still until more words come.
    device_->Update();
    EXPECT_EQ(device_->xr, 2);
    // A word pushed during play is taken on the next Update. 0x0011 is x negative plus button 0,
    // so x reads -1 and b[0] reads 1, and the play position moves past all four words.
    recorder_.PushWord(0, 0x0011);
    device_->Update();
    EXPECT_EQ(device_->x, -1);
    EXPECT_EQ(device_->b[0], 1);
    EXPECT_EQ(recorder_.GetDeviceRecord(0)->playPosition.load(), 4u);
}

TEST_F(RecorderTest, AppendWordsOnlyExtendsTheRecord) {
    const std::vector<std::uint16_t> source = {10, 11, 12, 13, 14};
    struct AppendCase {
        std::uint32_t held;
        std::uint32_t countAfter;
    };
    // Each case is (words held, count after) for source positions 3 to 7. Holding 5 takes
    // source[2..4] to reach 8. Holding 2 leaves a gap before position 3, so nothing is added.
    // Holding 8 already covers the range. Holding 3 takes all five.
    for (const AppendCase& c : {AppendCase{5, 8}, AppendCase{2, 2}, AppendCase{8, 8}, AppendCase{3, 8}}) {
        recorder_.Clear();
        recorder_.SetDevice(0, nullptr);
        std::vector<std::uint16_t> held(c.held);
        std::iota(held.begin(), held.end(), 100);
        Words(0, held);
        recorder_.AppendWords(0, source, 3, 8);
        const auto words = ReadAll(0);
        ASSERT_EQ(words.size(), c.countAfter) << "holding " << c.held;
        for (std::uint32_t position = 0; position < words.size(); ++position) {
            // Held words keep their own values, and each appended position p holds source[p - 3],
            // since the source starts at position 3.
            const std::uint16_t expected = position < c.held ? 100 + position : source[position - 3];
            EXPECT_EQ(words[position], expected) << "holding " << c.held << " position " << position;
        }
    }
}

TEST_F(RecorderTest, AppendWordsTakesNoMoreThanTheSourceHolds) {
    recorder_.SetDevice(0, nullptr);
    Words(0, {1, 2, 3});
    const std::vector<std::uint16_t> source = {7, 8};
    // The end far past the source is cut to the source's end at position 5, so only 7 and 8 are
    // added.
    recorder_.AppendWords(0, source, 3, 4000000000u);
    EXPECT_EQ(ReadAll(0), (std::vector<std::uint16_t>{1, 2, 3, 7, 8}));
}

TEST_F(RecorderTest, ReadWordsStopsAtTheWordCount) {
    recorder_.SetDevice(1, nullptr);
    Words(1, {1, 2, 3, 4, 5});
    std::vector<std::uint16_t> destination(100);
    EXPECT_EQ(recorder_.ReadWords(1, destination, 0, 100), 5u);
    // The range [3, 4) yields one word, the fourth pushed, copied to the destination's start.
    EXPECT_EQ(recorder_.ReadWords(1, destination, 3, 4), 1u);
    EXPECT_EQ(destination[0], 4);
    EXPECT_EQ(recorder_.ReadWords(1, destination, 5, 100), 0u);
    EXPECT_EQ(recorder_.ReadWords(0, destination, 0, 100), 0u);  // entry 0 is empty
    EXPECT_EQ(recorder_.ReadWords(7, destination, 0, 100), 0u);  // no entry 7
    std::vector<std::uint16_t> small(2);
    // The destination's size also limits the copy: two slots take two words out of a range of 100.
    EXPECT_EQ(recorder_.ReadWords(1, small, 0, 100), 2u);
}

TEST_F(RecorderTest, ClearDeviceEmptiesWithoutUnhooking) {
    recorder_.SetDevice(0, device_);
    recorder_.BeginRecord(0);
    device_->Update();
    // ClearDevice drops the words but leaves recording on, so the next Update records one word
    // again.
    recorder_.ClearDevice(0);
    EXPECT_EQ(recorder_.GetDeviceRecord(0)->wordCount.load(), 0u);
    device_->Update();
    EXPECT_EQ(recorder_.GetDeviceRecord(0)->wordCount.load(), 1u);
}

TEST_F(RecorderTest, DroppingRecordsGivesDevicesTheirUpdateBack) {
    auto recorder = std::make_shared<GX4::InputRecorder>();
    recorder->SetDevice(0, device_);
    recorder->PushWord(0, 0x0002);
    recorder->BeginPlay(0);
    // Destroying a playing recorder hands the device back to its keyboard, so holding left now
    // gives x -1.
    recorder.reset();
    input_->keys[kLeftKey] = true;
    device_->Update();
    EXPECT_EQ(device_->x, -1);

    recorder_.SetDevice(0, device_);
    recorder_.BeginRecord(0);
    // ResetDevice stops recording, so the next Update adds no word and the count stays 0.
    recorder_.ResetDevice(0);
    device_->Update();
    EXPECT_EQ(device_->x, -1);  // BeginRecord cleared the sample
    EXPECT_EQ(recorder_.GetDeviceRecord(0)->wordCount.load(), 0u);
}

TEST_F(RecorderTest, DeviceThatWentAwayIsNotTouched) {
    auto device = std::make_shared<GX4::InputDevice>();
    recorder_.SetDevice(0, device);
    recorder_.BeginPlay(0);
    // The device's last owner is gone while it is playing. EndDevice and Clear must still run, and
    // Clear leaves no entries.
    device.reset();
    recorder_.EndDevice(0);
    recorder_.Clear();
    EXPECT_EQ(recorder_.GetDeviceCount(), 0u);
}

TEST_F(RecorderTest, HeaderBlock) {
    // No header is set yet, so its data is null.
    EXPECT_EQ(recorder_.GetHeaderData(), nullptr);
    const std::uint8_t bytes[] = {1, 2, 3, 4};
    recorder_.SetHeader(bytes, 4);
    std::uint8_t out[8] = {};
    // GetHeader copies the 4 header bytes and leaves the rest of the 8-byte buffer as it was,
    // zero.
    recorder_.GetHeader(out, 8);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(recorder_.GetHeaderLength(), 4u);
    ASSERT_NE(recorder_.GetHeaderData(), nullptr);
    EXPECT_EQ(recorder_.GetHeaderData()[0], 1);
}

// Network play appends from its receive threads while the game thread reads and pushes.
TEST_F(RecorderTest, AppendAndReadFromTwoThreads) {
    constexpr std::uint32_t kWords = 20000;
    recorder_.SetDevice(0, nullptr);
    recorder_.SetDevice(1, nullptr);
    std::vector<std::uint16_t> source(kWords);
    std::iota(source.begin(), source.end(), 0);
    // Appends in chunks of 7, each stating its first position, so every chunk continues where the
    // last ended. The last chunk is cut to kWords.
    std::thread receiver([&] {
        for (std::uint32_t first = 0; first < kWords; first += 7) {
            const std::uint32_t end = std::min(first + 7, kWords);
            recorder_.AppendWords(0, std::span(source).subspan(first, end - first), first, end);
        }
    });
    std::uint32_t seen = 0;
    std::vector<std::uint16_t> buffer(64);
    while (seen < kWords) {
        // Reads at most 64 words past those already seen. A read of 0 means the receiver has not
        // appended more yet, and the loop tries again. Word i holds i.
        const std::uint32_t read = recorder_.ReadWords(0, buffer, seen, seen + 64);
        for (std::uint32_t i = 0; i < read; ++i) {
            ASSERT_EQ(buffer[i], static_cast<std::uint16_t>(seen + i));
        }
        seen += read;
        // Pushing to entry 1 while entry 0 grows exercises writing one entry while another is
        // appended to.
        recorder_.PushWord(1, static_cast<std::uint16_t>(seen));
    }
    receiver.join();
    EXPECT_EQ(recorder_.GetDeviceRecord(0)->wordCount.load(), kWords);
}

// Stress (run it under the ThreadSanitizer build): a receive thread appends and pushes words to
// one record and another record while the game thread reads them, saves the replay and records
// into a third. Every word read is the one stored at its position.
TEST_F(RecorderTest, WordsFromASecondThreadReadBackInPlace) {
    constexpr std::uint32_t kWords = 6000;
    recorder_.SetDevice(0, nullptr);
    recorder_.SetDevice(1, nullptr);
    recorder_.SetDevice(2, device_);
    recorder_.BeginRecord(2);
    std::vector<std::uint16_t> source(kWords);
    for (std::uint32_t i = 0; i < kWords; ++i)
        source[i] = static_cast<std::uint16_t>(i * 7);
    std::thread receiver([&] {
        std::uint32_t appended = 0;
        // Chunk sizes run 1, 2, up to 13, then start over. Each call passes the whole source from
        // position 0, so only the words past the current count are appended.
        for (std::uint32_t chunk = 1; appended < kWords; chunk = chunk % 13 + 1) {
            const std::uint32_t end = std::min(kWords, appended + chunk);
            recorder_.AppendWords(0, source, 0, end);
            recorder_.PushWord(1, source[appended]);
            appended = end;
        }
    });
    std::uint32_t read = 0;
    std::uint16_t words[64];
    const std::string replay = ::testing::TempDir() + "recorder-stress.rep";
    // The pass limit ends the loop if the receiver stalls. Reads, device updates recording into
    // entry 2, and a save every 500 passes all run beside the receiver.
    for (int pass = 0; read < kWords && pass < 1000000; ++pass) {
        const std::uint32_t copied = recorder_.ReadWords(0, words, read, kWords);
        for (std::uint32_t i = 0; i < copied; ++i)
            ASSERT_EQ(words[i], source[read + i]) << "word " << read + i;
        read += copied;
        device_->Update();
        if (pass % 500 == 0)
            recorder_.Save(replay.c_str(), 3);
    }
    receiver.join();
    EXPECT_EQ(read, kWords);
    EXPECT_GT(recorder_.GetDeviceRecord(1)->wordCount.load(), 0u);
    std::remove(replay.c_str());
}

// What a game reads of one direction or button on a tick: whether it is held and whether this is
// the tick it was pressed.
struct Reading {
    bool held;
    bool pressed;
    bool operator==(const Reading&) const = default;
};

// Lets gtest print a Reading as held or up, plus pressed when set, in failure messages.
void PrintTo(const Reading& reading, std::ostream* out) {
    *out << (reading.held ? "held" : "up") << (reading.pressed ? ", pressed" : "");
}

// One direction or button to test. Sign picks the side of the axis, and button is used only when
// axis is -1.
struct HeldInput {
    const char* name;
    int axis;      // 0 x, 1 y, -1 a button
    int sign;      // the axis' side
    int button;
};

// Gives the count on the input's side. Axis counts are multiplied by sign, so a positive result
// means held on that side; the Reading built from it treats a count of 1 as the tick of the press.
std::int32_t CountOf(const GX4::INPUTDEVICESTATE& state, const HeldInput& input) {
    return input.axis == 0 ? state.x * input.sign : input.axis == 1 ? state.y * input.sign : state.b[input.button];
}

class HeldWhenRecordingBegan : public testing::TestWithParam<HeldInput> {};

// A device that keeps counting through BeginRecord (a cluster over a pad held since before the
// recording) begins its recording with the input held for 5 ticks: the replay plays it as held
// from before, as the recording saw it, not as a press; held 2 more ticks, let go, pressed again.
TEST_P(HeldWhenRecordingBegan, PlaysAsHeldNotAsANewPress) {
    const HeldInput input = GetParam();
    auto pad = std::make_shared<GX4::InputDevice>();
    auto cluster = std::make_shared<GX4::InputDeviceCluster>();
    cluster->AddMember(pad);
    // Eleven ticks: held through tick 6, up on ticks 7 and 8, held again on ticks 9 and 10.
    const std::vector<bool> script = {true, true, true, true, true, true, true, false, false, true, true};
    constexpr std::size_t kBeforeRecording = 5;
    GX4::InputRecorder recorder;
    recorder.SetDevice(0, cluster);
    std::vector<Reading> live;
    for (std::size_t tick = 0; tick < script.size(); ++tick) {
        const bool down = script[tick];
        if (input.axis == 0) {
            GX4::CountAxis(pad->x, pad->xr, down && input.sign < 0, down && input.sign > 0);
        } else if (input.axis == 1) {
            GX4::CountAxis(pad->y, pad->yr, down && input.sign < 0, down && input.sign > 0);
        } else {
            GX4::CountButton(pad->b[input.button], pad->br[input.button], down);
        }
        // The pad is counted for this tick before BeginRecord, so on the first recorded tick the
        // input has been held since tick 0.
        if (tick == kBeforeRecording) {
            recorder.BeginRecord(0);
        }
        cluster->Update();
        const std::int32_t count = CountOf(*cluster, input);
        if (tick >= kBeforeRecording) {
            // Readings are kept only from tick 5, six in all, and each is compared with the
            // replay's reading at the same tick.
            live.push_back({count > 0, count == 1});
        }
    }
    EXPECT_EQ(live.front(), (Reading{true, false})) << "the recording itself saw it held";
    const std::string replay = ::testing::TempDir() + "held-" + input.name + ".rep";
    // Save and Load use the same version, 1. What was held at the start must survive the file, or
    // the first replayed tick would read as a press.
    ASSERT_TRUE(recorder.Save(replay.c_str(), 1));

    GX4::InputRecorder player;
    ASSERT_TRUE(player.Load(replay.c_str(), 1));
    auto device = std::make_shared<GX4::InputDevice>();
    player.SetDevice(0, device);
    player.BeginPlay(0);
    // Each Update during play takes one word, so replay tick t matches recorded tick t.
    for (std::size_t tick = 0; tick < live.size(); ++tick) {
        device->Update();
        const std::int32_t count = CountOf(*device, input);
        EXPECT_EQ((Reading{count > 0, count == 1}), live[tick]) << input.name << ", tick " << tick;
    }
    std::remove(replay.c_str());
}

// Lists the four directions and then every button, each with a distinct name used both as the test
// name and in the replay's file name.
std::vector<HeldInput> EveryDirectionAndButton() {
    static const char* const kButtons[] = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9", "b10", "b11"};
    std::vector<HeldInput> inputs = {{"left", 0, -1, 0}, {"right", 0, 1, 0}, {"up", 1, -1, 0}, {"down", 1, 1, 0}};
    for (int b = 0; b < GX4::kInputButtons; ++b) {
        inputs.push_back({kButtons[b], -1, 1, b});
    }
    return inputs;
}

INSTANTIATE_TEST_SUITE_P(Inputs, HeldWhenRecordingBegan, testing::ValuesIn(EveryDirectionAndButton()),
                         [](const testing::TestParamInfo<HeldInput>& info) { return std::string(info.param.name); });

}  // namespace
