/*
 * Owns the DirectSound device object and a worker thread that fires the signal every
 * kWorkerPeriodMs until it is interrupted. When the device fails, no worker starts and both buffer
 * makers return empty holders. Finalize stops the worker before it drops the slots and the device,
 * so no receiver runs during teardown; the destructor calls it too.
 */
#include "platform/sound/Sound.h"

#include <chrono>

#include "platform/sound/DSound8.h"

namespace GX4 {

std::shared_ptr<ISound> CreateSound()
{
    return std::make_shared<Sound>();
}

Sound::Sound() = default;

Sound::~Sound()
{
    Finalize();
}

std::shared_ptr<ISound> Sound::GetShared()
{
    return shared_from_this();
}

bool Sound::Initialize(HWND window)
{
    device_ = std::make_shared<DSound8>();
    if (!device_->Initialize(window)) {
        device_.reset();
        return false;
    }
    // A second Initialize joins the old worker first; assigning to a std::thread that can still be
    // joined would call std::terminate.
    StopWorker();
    interruptRequested_ = false;
    // Captures this; the join in Finalize, which the destructor also calls, keeps it valid while
    // the thread runs.
    worker_ = std::thread([this] { ThreadMain(); });
    return true;
}

void Sound::StopWorker()
{
    if (worker_.joinable()) {
        interruptRequested_ = true;
        worker_.join();
    }
}

void Sound::Finalize()
{
    StopWorker();
    signal_.disconnect_all_slots();
    device_.reset();
}

SoundBufferRef Sound::CreateSoundBuffer(const char* path, PackageFileSystem* packageFileSystem)
{
    return device_ ? device_->CreateSoundBuffer(path, packageFileSystem) : SoundBufferRef{};
}

SoundBufferRef Sound::CreateSoundBufferRaw(std::uint32_t bytes, std::uint32_t sampleRate, std::uint32_t channels)
{
    return device_ ? device_->CreateSoundBufferRaw(bytes, sampleRate, channels) : SoundBufferRef{};
}

SoundSignal& Sound::GetSignal()
{
    return signal_;
}

void Sound::ThreadMain()
{
    // A receiver that throws ends the worker quietly; the next Initialize starts a new one.
    try {
        while (!interruptRequested_) {
            signal_();
            std::this_thread::sleep_for(std::chrono::milliseconds(kWorkerPeriodMs));
        }
    } catch (...) {
    }
}

}  // namespace GX4
