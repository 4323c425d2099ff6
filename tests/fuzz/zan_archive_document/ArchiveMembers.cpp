/*
 * Builds the fixed set of archive members a fuzz round works on: a main document, two documents it
 * lists as nested resources, and compiled scripts beside them. Script sources are compiled to
 * bytecode, each in a fresh Squirrel VM. Bytecode embedded in a document record gets a trailing
 * zero, while the standalone script members hold the bytes alone. Each document record goes
 * through DocumentFile and is paired with its path in an ArchiveMember.
 */
#include "tests/fuzz/zan_archive_document/ArchiveMembers.h"

#include "tests/zan/support/Bytecode.h"
#include "tools/zanfile/ZanFileWriter.h"

#include <squirrel.h>

#include <string>

namespace ZanArchiveFuzz {
namespace {

using namespace ZanFixture;
using GX4::Tools::Bytes;

Bytes Compiled(const std::string& source)
{
    // Each source gets its own VM, which is closed once its bytecode is taken.
    HSQUIRRELVM v = sq_open(1024);
    Bytes bytes = Zan::Testing::Bytecode(v, source);
    sq_close(v);
    return bytes;
}

// A script's content as the library stores it: the bytes and a zero.
Bytes Stored(Bytes bytes)
{
    bytes.push_back(0);
    return bytes;
}

GX4::Tools::ArchiveMember Packed(const std::string& path, const Bytes& content)
{
    GX4::Tools::ArchiveMember member;
    member.path = path;
    member.content = content;
    return member;
}

// A square image resource with the given resourceID; every document uses id 1, with sides of 64,
// 16 and 8 for menu, named and plain.
Record RenderTargetRecord(int id, int side)
{
    return ImageResourceRecord().Set(Int("resourceID", id)).Set(Int("image_width", side)).Set(Int("image_height", side));
}

}  // namespace

std::vector<GX4::Tools::ArchiveMember> ArchiveMembers()
{
    const std::string script = "ticks <- 0; function Init() { ticks = 1; } function Update() { ticks += 1; }";
    const Record layer = LayerRecord({}, {}, ScriptRecordBytes(Stored(Compiled("function Update() { }")), std::nullopt, true))
                             .Set(Int("layerID", 1))
                             .Set(Str("stName", "button"));
    const std::vector<Member> resources = {
        MakeMember("RenderTarget", RenderTargetRecord(1, 64)),
        MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord("named", "zan", 2))),
        MakeMember("ZanFileResource", NestedDocumentRecord(DescriptorRecord("plain", "zan", 3))),
    };
    const Record compiled = DocumentRecord({MakeMember("Layer", layer)}, resources,
                                           ScriptRecordBytes(Stored(Compiled(script)), std::nullopt, true))
                                .Set(Int("screenWidth", 32))
                                .Set(Int("screenHeight", 32));
    const Record named = DocumentRecord({}, {MakeMember("RenderTarget", RenderTargetRecord(1, 16))},
                                        ScriptRecord("", false, "data/named.cnut"))
                             .Set(Int("screenWidth", 16))
                             .Set(Int("screenHeight", 16));
    const Record plain = DocumentRecord({}, {MakeMember("RenderTarget", RenderTargetRecord(1, 8))}, ScriptRecord(script))
                             .Set(Int("screenWidth", 8))
                             .Set(Int("screenHeight", 8))
                             .Set(Bool("use_external_script", true));
    // data/named.cnut is the path that named.zan's script record gives, so that member holds the
    // compiled bytes the record points to.
    return {
        Packed("menu.zan", DocumentFile(compiled)),
        Packed("named.zan", DocumentFile(named)),
        Packed("data/named.cnut", Compiled(script)),
        Packed("plain.zan", DocumentFile(plain)),
        Packed("plain.global.nut", Compiled(script)),
    };
}

}  // namespace ZanArchiveFuzz
