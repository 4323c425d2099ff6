/*
 * Binds the three sound classes onto the table's machine under their names, with instances drawn
 * from shared pools. Path arguments arrive as PathText, and each open wrapper returns false
 * without touching the player when the path has no name. Several entries go through lambdas, which
 * fix the arguments and results that scripts see; for example, Stop and SetVolume return nothing
 * to the script.
 */
#include "engine/sound/SoundClasses.h"

#include "core/script/PathArgument.h"
#include "core/script/bind/Sqrat.h"
#include "engine/sound/SoundPlayer.h"
#include "engine/sound/StreamingSoundPlayer.h"
#include "engine/sound/VolumeController.h"

namespace Orrery {

void RegisterSoundClasses(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();

    // "SetVolume" sets the own volume; master volumes come from volume controllers only.
    Sqrat::Class<SoundPlayer, Sqrat::SharedPoolAllocator<SoundPlayer>> player(v, "SoundPlayer");
    player.Func("Open", [](SoundPlayer& self, const PathText& path) { return path.name && self.Open(*path.name); })
        .Func("RawOpen", [](SoundPlayer& self, const PathText& path) { return path.name && self.RawOpen(*path.name); })
        .Func("Play", &SoundPlayer::Play)
        .Func("Stop", [](SoundPlayer& self) { self.Stop(); })
        .Func("SetPos", &SoundPlayer::SetPos)
        .Func("SetVolume", [](SoundPlayer& self, float volume) { self.SetVolume(volume); });
    table.Bind("SoundPlayer", player);

    Sqrat::Class<StreamingSoundPlayer, Sqrat::SharedPoolAllocator<StreamingSoundPlayer>> stream(
        v, "StreamingSoundPlayer");
    // Open and RawOpen share this wrapper, so both go through StreamingSoundPlayer::Open, which
    // reads through the archives in either case.
    const auto open = [](StreamingSoundPlayer& self, const PathText& path, bool loop) {
        return path.name && self.Open(*path.name, loop);
    };
    stream.Func("Open", open)
        .Func("RawOpen", open)
        .Func("Play", [](StreamingSoundPlayer& self) { self.Play(); })
        .Func("Stop", [](StreamingSoundPlayer& self) { self.Stop(); })
        .Func("SetPos", [](StreamingSoundPlayer& self, std::uint32_t milliseconds) { self.SetPos(milliseconds); })
        .Func("SetVolume", [](StreamingSoundPlayer& self, float volume) { self.SetVolume(volume); })
        .Func("Fade", [](StreamingSoundPlayer& self, float target, std::uint32_t duration,
                         float exponent) { self.Fade(target, duration, exponent); })
        .Func("FadeBackground", &StreamingSoundPlayer::FadeBackground)
        .Func("StopBackground", &StreamingSoundPlayer::StopBackground);
    table.Bind("StreamingSoundPlayer", stream);

    Sqrat::Class<VolumeController, Sqrat::SharedPoolAllocator<VolumeController>> controller(v, "VolumeController");
    // Add is bound to AddMember, which sorts out the argument's class itself and ignores values of
    // any other class.
    controller.Func("SetVolume", [](VolumeController& self, float volume) { self.SetVolume(volume); })
        .Func("Add", &VolumeController::AddMember)
        .Func("Fade", [](VolumeController& self, float target, std::uint32_t duration,
                         float exponent) { self.Fade(target, duration, exponent); });
    table.Bind("VolumeController", controller);
}

}  // namespace Orrery
