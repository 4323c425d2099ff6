/*
 * Implements the recorder that scripts use. Saving packs the userdata table into the header block.
 * Load, LoadHeader and EnumFile all read through LoadAs and the AcceptHeader override, which keeps
 * the header bytes only after a trial fill succeeds. The accepted bytes then become a fresh table
 * for userdata, for a script's table or for an EnumFile entry. Refusals are reported as script
 * errors under the name of the script function that read the file.
 */
#include "engine/input/InputRecorder.h"

#include "core/files/FileFinder.h"
#include "core/script/bind/Exception.h"
#include "core/script/ScriptErrorLog.h"
#include "core/script/bind/Table.h"
#include "core/system/ISystem.h"
#include "engine/input/InputDeviceOfValue.h"
#include "engine/replay/ReplayHeader.h"

#include <regex>

namespace Orrery {
namespace {

Sqrat::Object NewTable(HSQUIRRELVM v)
{
    return Sqrat::Table(v);
}

}  // namespace

InputRecorder::InputRecorder(HSQUIRRELVM v)
{
    AttachSystem(v);
    // userdata holds a table from the start, before any load.
    userdata = NewTable(v);
}

bool InputRecorder::AcceptHeader(std::span<const std::uint8_t> header, std::string& refusal)
{
    std::optional<std::vector<std::uint8_t>> serialised = ReplayHeader::Unpack(header, &refusal);
    // Read aside first: a header the reader refuses would otherwise load as an empty userdata.
    if (serialised && system && system->GetVM() != nullptr) {
        HSQUIRRELVM v = *system->GetVM();
        const Sqrat::Object trial = NewTable(v);
        if (!ReplayHeader::Fill(v, trial.GetObject(), *serialised, &refusal))
            serialised.reset();
    }
    if (!serialised)
        return false;
    // acceptedHeader_ changes only on success; a refused header leaves the previous bytes in
    // place.
    acceptedHeader_ = std::move(*serialised);
    return true;
}

bool InputRecorder::LoadAs(Reader reader, const std::string& path, std::uint32_t version)
{
    if (reader == Reader::Load ? Load(path.c_str(), version) : LoadHeader(path.c_str(), version))
        return true;
    const GX4::ReplayFile::Refusal& refusal = GetRefusal();
    // An empty reason means there is nothing to report. EnumFile also stays quiet unless
    // refusal.ofTheVersion is set, so it passes over files of other versions without a report.
    if (refusal.reason.empty() || (reader == Reader::EnumFile && !refusal.ofTheVersion))
        return false;
    const char* where = reader == Reader::Load         ? "InputRecorder.Load"
                        : reader == Reader::LoadHeader ? "InputRecorder.LoadHeader"
                                                       : "InputRecorder.EnumFile";
    ReportScriptError(where, "\"" + path + "\" not loaded: " + refusal.reason);
    return false;
}

Sqrat::Object InputRecorder::TableFromAcceptedHeader(HSQUIRRELVM v) const
{
    Sqrat::Object table = NewTable(v);
    // Fill's result is not checked here; whenever a VM was present, the same bytes already passed
    // the trial fill in AcceptHeader.
    ReplayHeader::Fill(v, table.GetObject(), acceptedHeader_);
    return table;
}

bool InputRecorder::SaveWithUserData(HSQUIRRELVM v, const std::string& path, std::uint32_t version)
{
    std::string refusal;
    const std::optional<std::vector<std::uint8_t>> block = ReplayHeader::Pack(v, userdata.GetObject(), &refusal);
    // A pack failure with an empty refusal returns false without a report. In either case no file
    // is written.
    if (!block) {
        if (!refusal.empty())
            ReportScriptError("InputRecorder.Save", "userdata of \"" + path + "\" not saved: " + refusal);
        return false;
    }
    // The header is set before Save so the written file carries the userdata packed just above.
    SetHeader(block->data(), static_cast<std::uint32_t>(block->size()));
    return Save(path.c_str(), version);
}

bool InputRecorder::LoadWithUserData(HSQUIRRELVM v, const std::string& path, std::uint32_t version)
{
    if (!LoadAs(Reader::Load, path, version))
        return false;
    userdata = TableFromAcceptedHeader(v);
    return true;
}

bool InputRecorder::LoadHeaderInto(HSQUIRRELVM v, const std::string& path, std::uint32_t version, const HSQOBJECT& table)
{
    // The type check comes first, so the file is never read for an argument that is not a table.
    if (table._type != OT_TABLE || !LoadAs(Reader::LoadHeader, path, version))
        return false;
    ReplayHeader::Fill(v, table, acceptedHeader_);
    return true;
}

void InputRecorder::EnumFile(HSQUIRRELVM v, const std::string& directory, const HSQOBJECT& pattern,
                             std::uint32_t version, const HSQOBJECT& array)
{
    if (array._type != OT_ARRAY)
        return;
    std::string patternText;
    if (pattern._type == OT_STRING)
        patternText = sq_objtostring(&pattern);
    // A pattern that is not a string gives FileFinder a null filter.
    const char* filter = pattern._type == OT_STRING ? patternText.c_str() : nullptr;
    // Matching may raise the same error as compiling, for a pattern too complex for the matcher.
    try {
        GX4::FileFinder finder;
        for (bool found = GX4::FileFinder::FindFirst(nullptr, finder, directory.c_str(), filter); found;
             found = GX4::FileFinder::FindNext(finder)) {
            // A file that fails to load is skipped, with a report only when LoadAs finds its
            // refusal reportable.
            if (!LoadAs(Reader::EnumFile, finder.current, version))
                continue;
            Sqrat::Table entry = TableFromAcceptedHeader(v);
            entry.SetValue("filename", finder.current);
            // The stack holds the array and then the entry. sq_arrayappend pops the entry and
            // sq_pop removes the array, leaving the stack as it was.
            sq_pushobject(v, array);
            sq_pushobject(v, entry.GetObject());
            sq_arrayappend(v, -2);
            sq_pop(v, 1);
        }
    } catch (const std::regex_error& error) {
        // Entries appended before the error stay in array.
        throw Sqrat::Exception("EnumFile: invalid pattern (" + std::string(error.what()) + ")");
    }
}

void InputRecorder::SetScriptDevice(HSQUIRRELVM v, std::uint32_t index, const HSQOBJECT& device)
{
    // A value that is not an InputSingle, InputMulti or InputGlobal leaves entry index unchanged.
    if (std::shared_ptr<GX4::IInputDevice> found = GetInputDevice(v, device))
        SetDevice(index, found);
}

bool InputRecorder::IsFinished(std::uint32_t index) const
{
    const std::shared_ptr<Device> record = GetDeviceRecord(index);
    // The two counters are loaded separately, since receive threads may add words between the
    // loads. A record of 10 words counts as finished once its play position reaches 10.
    return record && record->playPosition.load() >= record->wordCount.load();
}

}  // namespace Orrery
