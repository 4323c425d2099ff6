/*
 * Holds the registration steps in one static constant array and returns a span over it, so the
 * span stays valid for the program's whole life and every caller sees the same order.
 */
#include "app/system/ScriptClassList.h"

#include "core/script/classes/ValueClasses.h"
#include "app/watch/DirectoryWatchDog.h"
#include "engine/actor/World2D.h"
#include "engine/actor/ActorClasses.h"
#include "engine/render/CameraClasses.h"
#include "engine/input/InputClasses.h"
#include "engine/sound/SoundClasses.h"
#include "network/node/NetworkScript.h"

namespace Orrery {

std::span<const ScriptClassRegistration> ScriptClassRegistrations()
{
    // The value classes first: engine classes take and return them.
    static constexpr ScriptClassRegistration kRegistrations[] = {
        {"value classes", &RegisterValueClasses},
        {"input classes", &RegisterInputClasses},
        {"sound classes", &RegisterSoundClasses},
        {"actor and animation classes", &RegisterActorClasses},
        {"NetworkServer", &NetworkServer::RegisterScript},
        {"NetworkClient", &NetworkClient::RegisterScript},
        {"NetworkTableSrc", &NetworkTableSrc::RegisterScript},
        {"NetworkTableDst", &NetworkTableDst::RegisterScript},
        {"2D collision world", &World2D::RegisterScript},
        {"cameras", &RegisterCameraClasses},
        {"directory watcher", &RegisterDirectoryWatchDog},
    };
    // The span covers the whole array: eleven steps, each with a function.
    return kRegistrations;
}

}  // namespace Orrery
