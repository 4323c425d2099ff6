#pragma once

namespace Sqrat {
class Table;
}

namespace Orrery {

// Binds SoundPlayer, StreamingSoundPlayer and VolumeController into table.
void RegisterSoundClasses(Sqrat::Table& table);

}  // namespace Orrery
