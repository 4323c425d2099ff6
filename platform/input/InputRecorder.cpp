/*
 * Hooks logical devices so that each tick's sample is either packed into a 16-bit word and
 * appended to the device's record, or replaced by the next recorded word, and moves those records
 * to and from replay files. A record is made by SetDevice; BeginRecord or BeginPlay installs the
 * hook, and EndDevice or ResetDevice removes it. Load replaces every record with ones that hold
 * the file's words but no device, so SetDevice must attach a device before BeginPlay can hook it.
 * Every record shares the recorder's mutex, which guards the record list and each word vector,
 * while word counts and play positions are atomics stored with release after the words they cover.
 */
#include "platform/input/InputRecorder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/files/FileReader.h"
#include "core/files/data/WholeFileSave.h"
#include "platform/input/InputCounter.h"
#include "platform/input/ReplayFile.h"

namespace GX4 {
namespace {

// Word layout: bits 0 to 3 are the four directions and button i takes bit 4 + i, so the 12 buttons
// fill bits 4 to 15 and a word has no spare bit.
constexpr std::uint16_t kLeft = 1 << 0;
constexpr std::uint16_t kRight = 1 << 1;
constexpr std::uint16_t kUp = 1 << 2;
constexpr std::uint16_t kDown = 1 << 3;
constexpr int kFirstButtonBit = 4;

// Grows the storage so that position can be written; storage grows to twice the need.
void Reserve(std::vector<std::uint16_t>& words, std::uint32_t position) {
    // The vector grows only when position is past its end, so it never shrinks; for example,
    // position 5 in a vector of 5 words grows it to 11, leaving room for five more appends before
    // the next resize.
    if (position >= words.size()) {
        words.resize(2 * std::size_t{position} + 1);
    }
}

}  // namespace

void InputRecorder::Device::Unhook() {
    if (auto hooked = device.lock()) {
        hooked->ResetUpdateHook();
    }
}

// This one mutex is handed to every record made by SetDevice and Load, so the list and all word
// vectors are guarded by the same lock.
InputRecorder::InputRecorder() : lock_(std::make_shared<std::mutex>()) {}

// Clear unhooks every device still alive, so no device keeps calling a hook into this recorder's
// records.
InputRecorder::~InputRecorder() { Clear(); }

// Takes records already removed from the list; each device still alive gets its own update
// function back, and then the vector's references are released.
void InputRecorder::DropRecords(std::vector<std::shared_ptr<Device>>& dropped) {
    for (const auto& record : dropped) {
        if (record != nullptr) {
            record->Unhook();
        }
    }
    dropped.clear();
}

// A direction bit is set for any nonzero count on its side and a button bit for any positive
// count; for example, x = -3 with b[2] = 1 packs to kLeft | 1 << 6, that is 0x41.
std::uint16_t InputRecorder::PackState(const INPUTDEVICESTATE& state) {
    std::uint16_t word = 0;
    if (state.x < 0) word |= kLeft;
    if (state.x > 0) word |= kRight;
    if (state.y < 0) word |= kUp;
    if (state.y > 0) word |= kDown;
    for (int i = 0; i < kInputButtons; ++i) {
        if (state.b[i] > 0) {
            word |= static_cast<std::uint16_t>(1u << (kFirstButtonBit + i));
        }
    }
    return word;
}

// Same layout as PackState but with a threshold of 2 ticks, so an input first pressed on this tick
// (count 1 or -1) is left out: x = -2 sets kLeft, x = -1 does not.
std::uint16_t InputRecorder::HeldBefore(const INPUTDEVICESTATE& state) {
    std::uint16_t word = 0;
    if (state.x < -1) word |= kLeft;
    if (state.x > 1) word |= kRight;
    if (state.y < -1) word |= kUp;
    if (state.y > 1) word |= kDown;
    for (int i = 0; i < kInputButtons; ++i) {
        if (state.b[i] > 1) {
            word |= static_cast<std::uint16_t>(1u << (kFirstButtonBit + i));
        }
    }
    return word;
}

// Each direction pair and each button bit is passed to CountAxis or CountButton together with the
// sample's count and release fields, so those fields are driven by the word's bits.
void InputRecorder::UnpackState(std::uint16_t word, INPUTDEVICESTATE& state) {
    CountAxis(state.x, state.xr, (word & kLeft) != 0, (word & kRight) != 0);
    CountAxis(state.y, state.yr, (word & kUp) != 0, (word & kDown) != 0);
    for (int i = 0; i < kInputButtons; ++i) {
        CountButton(state.b[i], state.br[i], (word >> (kFirstButtonBit + i) & 1) != 0);
    }
}

void InputRecorder::StoreWord(Device& record, std::uint16_t word) {
    const std::uint32_t position = record.wordCount.load(std::memory_order_relaxed);
    {
        // The store is locked because Reserve may reallocate the vector while ReadWords or Save
        // copies it on another thread.
        std::lock_guard lock(*record.lock);
        Reserve(record.words, position);
        record.words[position] = word;
    }
    record.wordCount.store(position + 1, std::memory_order_release);
}

void InputRecorder::Record(Device& record, IInputDevice& device, INPUTDEVICESTATE& sample) {
    device.Poll();
    // A device that keeps counting through BeginRecord (a cluster merges members that were not
    // cleared) shows here what was held before the recording began.
    if (record.wordCount.load(std::memory_order_relaxed) == 0) {
        record.heldAtStart = HeldBefore(sample);
    }
    StoreWord(record, PackState(sample));
}

void InputRecorder::Play(Device& record, INPUTDEVICESTATE& sample) {
    // When recording has not yet reached this position, the tick is skipped and the position stays
    // put, so the same word is tried again on the next tick.
    const std::uint32_t position = record.playPosition.load(std::memory_order_relaxed);
    if (position >= record.wordCount.load(std::memory_order_acquire)) {
        return;  // nothing to play yet: the sample neither counts on nor releases
    }
    std::uint16_t word = 0;
    {
        std::lock_guard lock(*record.lock);
        word = record.words[position];
    }
    // Each played tick consumes exactly one word; the position is advanced before the word is
    // applied.
    record.playPosition.store(position + 1, std::memory_order_release);
    // The inputs held at the start of the recording are unpacked once, before the first word, so
    // they enter the counts as already held and the first word continues them instead of starting
    // a new press.
    if (position == 0 && record.heldAtStart != 0) {
        UnpackState(record.heldAtStart, sample);
    }
    UnpackState(word, sample);
}

std::uint32_t InputRecorder::GetDeviceCount() const {
    std::lock_guard lock(*lock_);
    return static_cast<std::uint32_t>(devices_.size());
}

// Returns a shared copy, so the record stays valid after Clear or Load remove it from the list; an
// index past the end, or an empty slot, gives null.
std::shared_ptr<InputRecorder::Device> InputRecorder::GetDeviceRecord(std::uint32_t index) const {
    std::lock_guard lock(*lock_);
    return index < devices_.size() ? devices_[index] : nullptr;
}

// Slots between the old end and index are left null. An existing record keeps its words and play
// state and only changes the device it points at, which is how a record made by Load gets its
// device.
void InputRecorder::SetDevice(std::uint32_t index, const std::shared_ptr<IInputDevice>& device) {
    std::lock_guard lock(*lock_);
    if (index >= devices_.size()) {
        devices_.resize(std::size_t{index} + 1);
    }
    if (devices_[index] == nullptr) {
        devices_[index] = std::make_shared<Device>(lock_);
    }
    devices_[index]->device = device;
}

// Removes the hook without setting finished, so a later EndDevice still runs.
void InputRecorder::ResetDevice(std::uint32_t index) {
    if (auto record = GetDeviceRecord(index)) {
        if (auto device = record->device.lock()) {
            device->ResetUpdateHook();
        }
    }
}

// The list is swapped out under the lock and unhooked after the lock is released, so DropRecords
// never calls into devices while holding the mutex.
void InputRecorder::Clear() {
    std::vector<std::shared_ptr<Device>> dropped;
    {
        std::lock_guard lock(*lock_);
        dropped.swap(devices_);
    }
    DropRecords(dropped);
}

// A null pointer gives an empty header, whatever length is passed.
void InputRecorder::SetHeader(const void* bytes, std::uint32_t length) {
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    header_.assign(first, first + (bytes != nullptr ? length : 0));
}

// Copies at most length bytes; a shorter header leaves the rest of the buffer untouched, and
// GetHeaderLength gives the size to ask for.
void InputRecorder::GetHeader(void* buffer, std::uint32_t length) {
    const std::size_t count = std::min<std::size_t>(length, header_.size());
    if (buffer != nullptr && count > 0) {
        std::memcpy(buffer, header_.data(), count);
    }
}

const std::uint8_t* InputRecorder::GetHeaderData() { return header_.empty() ? nullptr : header_.data(); }

// Playback always restarts at word 0 of the record's existing words; with no live device, only the
// position and the finished flag are reset.
void InputRecorder::BeginPlay(std::uint32_t index) {
    auto record = GetDeviceRecord(index);
    if (record == nullptr) {
        return;
    }
    if (auto device = record->device.lock()) {
        std::weak_ptr<Device> weakRecord = record;
        // The hook holds the record weakly, so once the record is gone the hook does nothing until
        // it is reset.
        device->SetUpdateHook([weakRecord](INPUTDEVICESTATE* sample) {
            if (auto playing = weakRecord.lock()) {
                Play(*playing, *sample);
            }
        });
        device->Clear();
    }
    record->playPosition.store(0, std::memory_order_release);
    record->finished.store(false, std::memory_order_release);
}

void InputRecorder::BeginRecord(std::uint32_t index) {
    auto record = GetDeviceRecord(index);
    if (record == nullptr) {
        return;
    }
    if (auto device = record->device.lock()) {
        std::weak_ptr<Device> weakRecord = record;
        // Both are captured weakly, so the hook keeps neither the record nor the device alive;
        // Record needs the device in order to poll it.
        std::weak_ptr<IInputDevice> weakDevice = device;
        device->SetUpdateHook([weakRecord, weakDevice](INPUTDEVICESTATE* sample) {
            auto recording = weakRecord.lock();
            auto hooked = weakDevice.lock();
            if (recording != nullptr && hooked != nullptr) {
                Record(*recording, *hooked, *sample);
            }
        });
        device->Clear();
    }
    // The old words stay allocated and are overwritten from position 0; heldAtStart is reset so
    // that the first recorded tick sets it again.
    record->wordCount.store(0, std::memory_order_release);
    record->heldAtStart = 0;
    record->finished.store(false, std::memory_order_release);
}

void InputRecorder::EndDevice(std::uint32_t index) {
    auto record = GetDeviceRecord(index);
    // The finished flag makes this act once per BeginRecord or BeginPlay; a second call does
    // nothing.
    if (record == nullptr || record->finished.load(std::memory_order_acquire)) {
        return;
    }
    if (auto device = record->device.lock()) {
        device->ResetUpdateHook();
    }
    record->finished.store(true, std::memory_order_release);
}

// Only the counters are reset. The hook and the word storage stay, and old words past the count
// are never read, because every reader stops at wordCount.
void InputRecorder::ClearDevice(std::uint32_t index) {
    if (auto record = GetDeviceRecord(index)) {
        record->wordCount.store(0, std::memory_order_release);
        record->playPosition.store(0, std::memory_order_release);
        record->heldAtStart = 0;
    }
}

// Example: with 10 words recorded, first 4, end 100 and room for 3, last is min(100, 10, 7) = 7,
// so words 4 to 6 are copied and 3 is returned. The sum first + size is taken in 64 bits so it
// cannot wrap.
std::uint32_t InputRecorder::ReadWords(std::uint32_t index, std::span<std::uint16_t> destination,
                                       std::uint32_t first, std::uint32_t end) {
    auto record = GetDeviceRecord(index);
    if (record == nullptr) {
        return 0;
    }
    // The acquire pairs with the release in StoreWord and AppendWords, so every word below this
    // count is in place.
    const std::uint32_t count = record->wordCount.load(std::memory_order_acquire);
    if (first >= count) {
        return 0;
    }
    const std::uint64_t last = std::min<std::uint64_t>({end, count, first + std::uint64_t{destination.size()}});
    if (last <= first) {
        return 0;
    }
    const auto copied = static_cast<std::uint32_t>(last - first);
    // The lock is held during the copy because a concurrent StoreWord or AppendWords may
    // reallocate the vector.
    std::lock_guard lock(*record->lock);
    std::copy_n(record->words.begin() + first, copied, destination.begin());
    return copied;
}

// Example: with 10 words recorded, first 8, a source of 5 words and end 20, last is 13; source
// words 2 to 4 go to positions 10 to 12 and the count becomes 13. A first past the count would
// leave a gap and is ignored, as is a source that brings nothing past the count.
void InputRecorder::AppendWords(std::uint32_t index, std::span<const std::uint16_t> source, std::uint32_t first,
                                std::uint32_t end) {
    auto record = GetDeviceRecord(index);
    if (record == nullptr) {
        return;
    }
    const std::uint32_t count = record->wordCount.load(std::memory_order_acquire);
    const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, first + std::uint64_t{source.size()}));
    if (first > count || count >= last) {
        return;
    }
    {
        std::lock_guard lock(*record->lock);
        // Reserving for last makes position last valid, so positions count to last - 1 are surely
        // in range.
        Reserve(record->words, last);
        std::copy(source.begin() + (count - first), source.begin() + (last - first), record->words.begin() + count);
    }
    record->wordCount.store(last, std::memory_order_release);
}

// Appends after the current count, as a recording tick does, but without any hook.
void InputRecorder::PushWord(std::uint32_t index, std::uint16_t word) {
    if (auto record = GetDeviceRecord(index)) {
        StoreWord(*record, word);
    }
}

bool InputRecorder::Save(const char* path, std::uint32_t version) {
    if (path == nullptr) {
        return false;
    }
    std::vector<ReplayFile::Entry> entries;
    {
        // Receive threads may be appending: copy the words under the lock.
        std::lock_guard lock(*lock_);
        // Null slots stay not present and are written as empty entries; words past each count are
        // not copied.
        entries.resize(devices_.size());
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            if (devices_[i] != nullptr) {
                const std::uint32_t count = devices_[i]->wordCount.load(std::memory_order_acquire);
                entries[i].present = true;
                entries[i].heldAtStart = devices_[i]->heldAtStart;
                entries[i].words.assign(devices_[i]->words.begin(), devices_[i]->words.begin() + count);
            }
        }
    }
    // Serialization and the write work on the copies, after the lock is released.
    const std::vector<std::uint8_t> bytes = ReplayFile::Serialize(version, header_, entries);
    // Written beside the old file and renamed over it: a failed save keeps the old replay, and
    // whatever stood at the path (a FIFO that would block the writer, say) is replaced, not opened.
    return SaveWholeFile(path, bytes.data(), bytes.size());
}

namespace {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const char* path) {
    if (path == nullptr) {
        return std::nullopt;
    }
    FileReader reader;
    if (!reader.Open(path)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(reader.GetSize());
    // An empty file gives an empty vector without a read.
    if (!bytes.empty() && !reader.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// The default accepts every header block.
bool InputRecorder::AcceptHeader(std::span<const std::uint8_t>, std::string&) {
    return true;
}

std::optional<ReplayFile::Contents> InputRecorder::ReadReplay(const char* path, std::uint32_t version,
                                                              bool headerOnly) {
    // Cleared first, so a file that cannot be opened leaves an empty reason.
    refusal_ = {};
    // A file that cannot be opened or read is not refused: there is nothing to say about it.
    std::optional<ReplayFile::Contents> contents;
    if (headerOnly) {
        // Read field by field, so that what follows the header (entries, or anything else) is
        // never read.
        FileReader reader;
        if (path == nullptr || !reader.Open(path)) {
            return std::nullopt;
        }
        // ParseHeader stops after the header block, so the entries and held input in contents stay
        // empty.
        contents = ReplayFile::ParseHeader(reader, version, &refusal_);
    } else {
        const auto bytes = ReadWholeFile(path);
        if (!bytes) {
            return std::nullopt;
        }
        contents = ReplayFile::Parse(*bytes, version, false, &refusal_);
    }
    if (!contents) {
        return std::nullopt;
    }
    std::string headerRefusal;
    if (!AcceptHeader(contents->header, headerRefusal)) {
        // The recorder's own reason, when it gives one, follows the fixed text after a colon.
        refusal_.reason = "the replay's header is refused" + (headerRefusal.empty() ? "" : ": " + headerRefusal);
        refusal_.ofTheVersion = true;
        return std::nullopt;
    }
    return contents;
}

bool InputRecorder::Load(const char* path, std::uint32_t version) {
    // Nothing changes until the whole file has parsed and its header has been accepted, so a
    // failed load keeps the old records and header.
    auto contents = ReadReplay(path, version, false);
    if (!contents) {
        return false;
    }
    std::vector<std::shared_ptr<Device>> loaded(contents->entries.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        // Each record is complete, count included, before it enters the list, so a receive thread
        // that finds it sees all of its words.
        loaded[i] = std::make_shared<Device>(lock_);
        loaded[i]->words = std::move(contents->entries[i]);
        loaded[i]->heldAtStart = contents->heldAtStart[i];
        loaded[i]->wordCount.store(static_cast<std::uint32_t>(loaded[i]->words.size()));
    }
    header_ = std::move(contents->header);
    {
        std::lock_guard lock(*lock_);
        devices_.swap(loaded);
    }
    // After the swap, loaded holds the old records, which are unhooked outside the lock.
    DropRecords(loaded);
    return true;
}

// Only the header changes; records, hooks and words are kept.
bool InputRecorder::LoadHeader(const char* path, std::uint32_t version) {
    auto contents = ReadReplay(path, version, true);
    if (!contents) {
        return false;
    }
    header_ = std::move(contents->header);
    return true;
}

}  // namespace GX4
