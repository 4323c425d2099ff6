#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/input/IInputDevice.h"
#include "platform/input/InputDeviceState.h"
#include "platform/input/ReplayFile.h"

namespace GX4 {

// Records the samples of logical devices as 16-bit words, one per device per tick, and plays
// such words back into devices, by hooking the devices' update functions. Replays are saved to
// and loaded from replay files; network play pushes, appends and reads words from its receive
// threads, which is why the word storage is locked and the counts are atomic.
class InputRecorder : public std::enable_shared_from_this<InputRecorder> {
public:
    // One device's record. A reader that sees a word count finds its words in place: the count
    // is raised only after the words are stored.
    class Device {
    public:
        explicit Device(std::shared_ptr<std::mutex> lock) : lock(std::move(lock)) {}
        Device(const Device&) = delete;
        Device& operator=(const Device&) = delete;

        // Gives the hooked device its own update function back.
        void Unhook();

        std::atomic<std::uint32_t> wordCount{0};
        std::atomic<std::uint32_t> playPosition{0};
        std::atomic<bool> finished{false};
        // The directions and buttons already held when the first word was recorded (a word's
        // bits): playback starts from them, so a button held through the start of a recording
        // plays as held, not as a new press. Game thread only.
        std::uint16_t heldAtStart = 0;
        std::weak_ptr<IInputDevice> device;  // the hooked device; not owned
        std::vector<std::uint16_t> words;    // guarded by lock; may be longer than wordCount
        std::shared_ptr<std::mutex> lock;    // the recorder's
    };

    InputRecorder();
    virtual ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    virtual bool Load(const char* path, std::uint32_t version);
    virtual bool Save(const char* path, std::uint32_t version);
    virtual bool LoadHeader(const char* path, std::uint32_t version);
    virtual void SetDevice(std::uint32_t index, const std::shared_ptr<IInputDevice>& device);
    virtual void ResetDevice(std::uint32_t index);
    virtual void Clear();
    virtual void SetHeader(const void* bytes, std::uint32_t length);
    virtual void GetHeader(void* buffer, std::uint32_t length);
    virtual const std::uint8_t* GetHeaderData();
    virtual void BeginPlay(std::uint32_t index);
    virtual void BeginRecord(std::uint32_t index);
    virtual void EndDevice(std::uint32_t index);
    virtual void ClearDevice(std::uint32_t index);
    // Copies words first .. min(end, word count, first + destination size) - 1.
    virtual std::uint32_t ReadWords(std::uint32_t index, std::span<std::uint16_t> destination,
                                    std::uint32_t first, std::uint32_t end);
    // The source holds the words from position first on; only words the source really holds
    // are appended, and words already recorded are never overwritten.
    virtual void AppendWords(std::uint32_t index, std::span<const std::uint16_t> source, std::uint32_t first,
                             std::uint32_t end);
    virtual void PushWord(std::uint32_t index, std::uint16_t word);

    // Why the last Load or LoadHeader answered false; an empty reason after one that loaded, and
    // for a file that cannot be opened. Game thread, as Load.
    const ReplayFile::Refusal& GetRefusal() const { return refusal_; }

    std::uint32_t GetHeaderLength() const { return static_cast<std::uint32_t>(header_.size()); }
    std::uint32_t GetDeviceCount() const;
    // The record at index (network play reads its counts), or null.
    std::shared_ptr<Device> GetDeviceRecord(std::uint32_t index) const;

    static std::uint16_t PackState(const INPUTDEVICESTATE& state);
    static void UnpackState(std::uint16_t word, INPUTDEVICESTATE& state);
    // The bits of a sample's directions and buttons held for more than this tick.
    static std::uint16_t HeldBefore(const INPUTDEVICESTATE& state);

protected:
    // Asked by Load and LoadHeader once the file has parsed, before anything changes: a
    // recorder that keeps its own data in the header block refuses blocks it cannot use, saying
    // why in refusal, and the load then fails with the recorder as it was.
    virtual bool AcceptHeader(std::span<const std::uint8_t> header, std::string& refusal);

private:
    // The parsed file when it loads and its header is accepted; otherwise nothing, and refusal_
    // says why.
    std::optional<ReplayFile::Contents> ReadReplay(const char* path, std::uint32_t version, bool headerOnly);
    static void Record(Device& record, IInputDevice& device, INPUTDEVICESTATE& sample);
    static void Play(Device& record, INPUTDEVICESTATE& sample);
    static void StoreWord(Device& record, std::uint16_t word);
    // Records leave on the game thread, unhooking their devices, outside the lock.
    static void DropRecords(std::vector<std::shared_ptr<Device>>& dropped);

    std::vector<std::uint8_t> header_;
    ReplayFile::Refusal refusal_;
    // The entry list is locked too, because receive threads look records up by index.
    std::shared_ptr<std::mutex> lock_;
    std::vector<std::shared_ptr<Device>> devices_;
};

}  // namespace GX4
