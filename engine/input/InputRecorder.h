#pragma once

#include "core/system/Object.h"
#include "core/system/ScriptCallback.h"
#include "platform/input/InputRecorder.h"

#include <squirrel.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Orrery {

// The input recorder for scripts: replays carry the script value `userdata` in their header
// block (see ReplayHeader). It reaches the devices it records or plays only weakly, so a device
// a script dropped first is never touched. Game thread only, except what the platform recorder
// shares with network play's receive threads.
class InputRecorder : public GX4::InputRecorder, public Object {
public:
    explicit InputRecorder(HSQUIRRELVM v);

    bool SaveWithUserData(HSQUIRRELVM v, const std::string& path, std::uint32_t version);
    bool LoadWithUserData(HSQUIRRELVM v, const std::string& path, std::uint32_t version);
    // Fills table from the replay's header; false when table is not a table or the header does
    // not load.
    bool LoadHeaderInto(HSQUIRRELVM v, const std::string& path, std::uint32_t version, const HSQOBJECT& table);
    // Appends a table per disk replay of this version whose header loads (its key "filename"
    // the file's path) to array. Throws Sqrat::Exception for a pattern that is not a valid
    // regular expression.
    void EnumFile(HSQUIRRELVM v, const std::string& directory, const HSQOBJECT& pattern, std::uint32_t version,
                  const HSQOBJECT& array);
    void SetScriptDevice(HSQUIRRELVM v, std::uint32_t index, const HSQOBJECT& device);
    // False for an entry that does not exist.
    bool IsFinished(std::uint32_t index) const;

    // Handed back through the system when it goes.
    ScriptCallback userdata{*this};

protected:
    bool AcceptHeader(std::span<const std::uint8_t> header, std::string& refusal) override;

private:
    // A new table filled from the serialised bytes the last accepted header held.
    Sqrat::Object TableFromAcceptedHeader(HSQUIRRELVM v) const;
    // The script functions that read replays.
    enum class Reader { Load, LoadHeader, EnumFile };
    // Load (for Reader::Load) or LoadHeader of path; a refused file is reported with its reason
    // under the script function that was called. A listing passes quietly over files that are no
    // replays of its version.
    bool LoadAs(Reader reader, const std::string& path, std::uint32_t version);

    std::vector<std::uint8_t> acceptedHeader_;
};

}  // namespace Orrery
