#include "core/files/PackageFileSystem.h"
#include "core/script/bind/ErrorRecord.h"
#include "core/script/bind/MachineData.h"
#include "core/script/bind/Sqrat.h"
#include "tests/fuzz/support/MemoryInputFile.h"
#include "tests/fuzz/zan_archive_document/ArchiveMembers.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "zan/core/ZanCore.h"
#include "zan/core/document/ZanData.h"
#include "zan/core/io/FileIO.h"
#include "zan/view/ZanView.h"
#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/document/Player.h"
#include "zan/core/document/ZanController.h"

#include <squirrel.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using GX4::Tools::Bytes;

const GX4::Tools::ArchiveKeyFile& Key()
{
    static const GX4::Tools::ArchiveKeyFile key = GX4::Tools::GenerateArchiveKey(512);
    return key;
}

// The archive of ArchiveMembers, signed with the fuzzer's key.
struct Archive {
    Bytes file;
    std::size_t dataStart = 0;
};

const Archive& Pristine()
{
    static const Archive archive = [] {
        const GX4::Tools::ArchiveLayout layout = GX4::Tools::LayOutArchive(ZanArchiveFuzz::ArchiveMembers(), Key().publicKey.blockSize);
        Archive made;
        made.file = GX4::Tools::WriteArchive(Key(), layout);
        made.dataStart = made.file.size() - layout.dataArea.size();
        return made;
    }();
    return archive;
}

// Loads the document with its resources and plays it for a few ticks.
void Play(const char* path)
{
    Zan::ZanData document;
    if (!document.LoadFile(path, false))
        return;
    document.SetBasePath(nullptr, false);
    HSQUIRRELVM v = sq_open(1024);
    Sqrat::detail::MachineData::Get(v);
    Sqrat::InstallErrorRecorders(v);
    {
        Zan::ZanController controller(&document);
        std::unique_ptr<Zan::Player> player = controller.CreatePlayer(nullptr);
        Sqrat::Object table = Sqrat::Table(v);
        player->AttachToVM(v, &table, false);
        if (player->BeginStage(0) >= 0) {
            for (int tick = 0; tick < 3; ++tick)
                player->Update();
            player->EndStage();
        }
    }
    sq_close(v);
}

}  // namespace

// The bytes are changes to the archive's data area, three bytes each: a 16-bit offset (taken
// modulo the area's size) and a value xored into the byte there. The signed index stays as it was
// made, so a changed member must never reach the script machine as bytecode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = [] {
        Zan::RegisterCoreClasses();
        Zan::RegisterViewClasses();
        Zan::GraphicsInstance() = nullptr;
        Zan::InstallApplicationFileIO();
        return true;
    }();
    (void)installed;
    const Archive& pristine = Pristine();
    Bytes file = pristine.file;
    const std::size_t area = file.size() - pristine.dataStart;
    for (std::size_t at = 0; at + 3 <= size; at += 3) {
        const std::size_t offset = (static_cast<std::size_t>(data[at]) | static_cast<std::size_t>(data[at + 1]) << 8) % area;
        file[pristine.dataStart + offset] ^= data[at + 2];
    }
    // The archive is opened by path, and its members again by that path when read: the memory
    // file's path reopens the same bytes and leaves nothing behind.
    GX4::PackageFileSystem packages;
    if (!packages.Open(MemoryInputFile(file.data(), file.size()), &Key().publicKey))
        __builtin_trap();
    GX4::SetPackageFileSystem(&packages);
    Play("menu.zan");
    Play("named.zan");
    Play("plain.zan");
    GX4::SetPackageFileSystem(nullptr);
    return 0;
}
