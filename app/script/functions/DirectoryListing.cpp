#include "app/script/functions/DirectoryListing.h"

#include "host/text/LoosePath.h"
#include "host/text/PathNames.h"

#include <set>
#include <stdexcept>

namespace Orrery {
namespace {

std::string JoinPath(const std::string& directory, const std::string& name)
{
    if (Host::EndsWithSeparator(directory))
        return directory + name;
    return directory + "/" + name;
}

void SetSlot(HSQUIRRELVM v, const char* name)
{
    // The value is on top, the table below it.
    sq_pushstring(v, name, -1);
    sq_push(v, -2);
    sq_remove(v, -3);
    sq_newslot(v, -3, SQFalse);
}

// Each level keeps its array and its entry's table on the stack while the level below is
// listed; an entry pushes a name and a copy of its value on top of those.
constexpr SQInteger kSlotsPerLevel = 2;
constexpr SQInteger kSlotsPerEntry = 3;

class Lister {
public:
    Lister(HSQUIRRELVM v, const GX4::FileNamePattern* filter) : v_(v), filter_(filter) {}

    // Appends the entries of directory to the array on top of the stack.
    void List(const std::string& directory)
    {
        const std::optional<Host::FolderIdentity> folder = Host::IdentifyFolder(directory);
        if (!folder || !listed_.insert(*folder).second)
            return;
        // A coroutine's stack has only a small slack beyond its frame, so every level asks for
        // its slots before it pushes them.
        if (SQ_FAILED(sq_reservestack(v_, kSlotsPerLevel + kSlotsPerEntry)))
            throw std::runtime_error("no room on the script stack for a listing this deep");
        for (const Host::DirectoryEntry& entry : Host::ListDirectory(directory)) {
            const std::string path = JoinPath(directory, entry.name);
            if (!entry.isDirectory && filter_ && !filter_->Matches(path))
                continue;
            sq_newtable(v_);
            sq_pushstring(v_, entry.name.c_str(), static_cast<SQInteger>(entry.name.size()));
            SetSlot(v_, "name");
            sq_pushstring(v_, path.c_str(), static_cast<SQInteger>(path.size()));
            SetSlot(v_, "path");
            sq_pushbool(v_, entry.isDirectory ? SQTrue : SQFalse);
            SetSlot(v_, "is_directory");
            if (entry.isDirectory) {
                sq_newarray(v_, 0);
                List(path);
            } else {
                sq_pushnull(v_);
            }
            SetSlot(v_, "child");
            sq_arrayappend(v_, -2);
        }
    }

private:
    HSQUIRRELVM v_;
    const GX4::FileNamePattern* filter_;
    // Every folder listed so far: links to one (loops, or several links to one folder) give an
    // empty child instead of a walk that grows without end.
    std::set<Host::FolderIdentity> listed_;
};

}  // namespace

void PushDirectoryListing(HSQUIRRELVM v, const std::string& directory, const GX4::FileNamePattern* filter)
{
    const SQInteger top = sq_gettop(v);
    sq_newarray(v, 0);
    try {
        Lister(v, filter).List(directory);
    } catch (...) {
        sq_settop(v, top);  // the half-built tables and arrays go
        throw;
    }
}

}  // namespace Orrery
