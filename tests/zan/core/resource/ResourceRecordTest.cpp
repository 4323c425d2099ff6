/*
 * Checks that each resource class saves exactly the bytes of the matching Record fixture and loads
 * them back. A reload through the class binder saves the same bytes again. Every test registers
 * the core classes and installs CpuTextureGraphics as the graphics instance. Make, Saved and
 * Loaded build objects, write them to memory and read them from bytes. Other tests cover class
 * ids, version checks, counts that claim more than the data holds, image rectangles, texture cells
 * shared by clones, glyph lookup, and script bindings.
 */
#include "support/zan/CpuTextureGraphics.h"
#include "support/script/ScriptMachine.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/ZanCore.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/resource/BitmapFontResource.h"
#include "zan/core/resource/IFSMeshResource.h"
#include "zan/core/resource/ImageResource.h"
#include "zan/core/resource/RenderTarget.h"
#include "zan/core/serial/Record.h"

#include "core/script/bind/Sqrat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZanFixture;
using Zan::MemoryFileIO;

std::vector<std::uint8_t> Saved(Zan::ISerializable& object)
{
    // A failed Save is recorded as a test failure, but whatever bytes were written are still
    // returned.
    MemoryFileIO stream;
    EXPECT_TRUE(object.Save(&stream));
    return stream.Bytes();
}

// Makes an object of class T (owned through its self handle when it is a resource).
template <class T>
std::shared_ptr<T> Make()
{
    auto* object = new T;
    if constexpr (std::is_base_of_v<Zan::Resource, T>) {
        // A resource is returned through the shared handle GetSelf gives, after ReleaseReference
        // drops the reference left by new.
        std::shared_ptr<Zan::Resource> handle = object->GetSelf();
        Zan::ReleaseReference(object);
        return std::static_pointer_cast<T>(handle);
    } else {
        return std::shared_ptr<T>(object);
    }
}

template <class T>
std::shared_ptr<T> Loaded(const std::vector<std::uint8_t>& bytes, int version = 1, bool* loaded = nullptr)
{
    std::shared_ptr<T> object = Make<T>();
    MemoryFileIO stream(bytes);
    const bool ok = object->Load(&stream, version);
    if (loaded)
        *loaded = ok;
    else
        EXPECT_TRUE(ok);
    return object;
}

class ResourceRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Zan::RegisterCoreClasses();
        Zan::GraphicsInstance() = &graphics_;
    }
    void TearDown() override { Zan::GraphicsInstance() = nullptr; }

    Zan::Testing::CpuTextureGraphics graphics_;
};

// A new render target differs from a new image record only in src_width and src_height being 0. A
// backslash descriptor path is saved with slashes. The mesh record holds a descriptor with its own
// ULong resourceID as well as the outer Int one.
TEST_F(ResourceRecordTest, EveryRecordEqualsTheWritersBytesAndRoundTrips)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Zan::BaseSerializable>()> make;
        Record expected;
    };
    const std::vector<Case> cases = {
        {"new image", [] { return Make<Zan::ImageResource>(); }, ImageResourceRecord()},
        {"image with a rectangle",
         [] {
             auto image = Make<Zan::ImageResource>();
             std::vector<std::uint8_t> bytes =
                 ImageResourceRecord().Set(Float("src_x", 10)).Set(Float("src_y", 10)).Set(Float("src_width", 32)).Set(Float("src_height", 32)).Set(Str("stName", "bg")).Set(Str("stTextureName", "img/bg.png")).Set(Int("resourceID", 7)).Bytes();
             MemoryFileIO stream(bytes);
             EXPECT_TRUE(image->Load(&stream, 1));
             return image;
         },
         ImageResourceRecord().Set(Float("src_x", 10)).Set(Float("src_y", 10)).Set(Float("src_width", 32)).Set(Float("src_height", 32)).Set(Str("stName", "bg")).Set(Str("stTextureName", "img/bg.png")).Set(Int("resourceID", 7))},
        {"new render target", [] { return Make<Zan::RenderTarget>(); },
         ImageResourceRecord().Set(Float("src_width", 0)).Set(Float("src_height", 0))},
        {"new bitmap font", [] { return Make<Zan::BitmapFontResource>(); }, BitmapFontRecord()},
        {"bitmap font with glyphs",
         [] {
             auto font = Make<Zan::BitmapFontResource>();
             font->default_font_width = 16;
             font->default_font_height = -24;
             Zan::BitmapGlyph glyph;
             glyph.x = 1;
             glyph.y = 2;
             glyph.width = 3;
             glyph.height = 4;
             glyph.text = {'\x82', '\xa0'};
             font->glyphs.push_back(glyph);
             glyph.text = {'A'};
             glyph.x = -1;
             font->glyphs.push_back(glyph);
             return font;
         },
         BitmapFontRecord({Glyph(1, 2, 3, 4, "\x82\xa0"), Glyph(-1, 2, 3, 4, "A")}, 28, 16, -24)},
        {"new mesh", [] { return Make<Zan::IFSMeshResource>(); }, MeshResourceRecord()},
        {"mesh with data",
         [] {
             auto mesh = Make<Zan::IFSMeshResource>();
             mesh->resourceID = 3;
             mesh->name = "quad";
             mesh->mesh.vertices = {{0, 1, 2}, {3, 4, 5}};
             mesh->mesh.indices = {0, 1, 1};
             mesh->mesh.stFilePath = "C:/m.ifs";
             mesh->mesh.resourceID = 3;
             return mesh;
         },
         MeshResourceRecord(IFSDescriptorRecord({{0, 1, 2}, {3, 4, 5}}, {0, 1, 1}, "C:/m.ifs").Set(ULong("resourceID", 3)))
             .Set(Int("resourceID", 3))
             .Set(Str("stName", "quad"))},
        {"texture descriptor",
         [] {
             auto info = Make<Zan::TextureResourceInfo>();
             info->stFilePath = "C:\\img\\a.png";
             info->stFileExt = "png";
             info->resourceID = 0xFFFFFFFEu;
             return info;
         },
         DescriptorRecord("C:/img/a.png", "png", 0xFFFFFFFEu)},
        {"IFS descriptor with nothing", [] { return Make<Zan::IFSResourceInfo>(); }, IFSDescriptorRecord()},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Zan::BaseSerializable> object = c.make();
        const std::vector<std::uint8_t> bytes = Saved(*object);
        EXPECT_EQ(bytes, c.expected.Bytes()) << c.name;
        // Loaded back through the class id, it saves the same bytes again.
        Zan::ISerializable* again = nullptr;
        // The binder found through the object's class id makes an empty object of the same class;
        // it is freed afterwards with DisposeSerializable.
        Zan::IPropertyBinder* binder = Zan::FindBinderByClassId(Zan::ClassIdOf(*object));
        ASSERT_NE(binder, nullptr) << c.name;
        ASSERT_TRUE(binder->CreateSerializable(&again));
        MemoryFileIO stream(bytes);
        EXPECT_TRUE(again->Load(&stream, 1)) << c.name;
        EXPECT_EQ(Saved(*again), bytes) << c.name;
        Zan::DisposeSerializable(again);
    }
}

TEST_F(ResourceRecordTest, IFSDescriptorOfNothingIsEightBytesAfterTheValues)
{
    const std::vector<std::uint8_t> withData = IFSDescriptorRecord().Bytes();
    Record plain = DescriptorRecord();
    plain.withFlag = false;
    EXPECT_EQ(withData.size(), plain.Bytes().size() + 8);
}

// Each class has one class id, and for the four listed classes FindBinderByClassId also maps a
// second id to the same binder.
TEST_F(ResourceRecordTest, ClassIdsAndLegacyKeys)
{
    EXPECT_EQ(Zan::ImageResource::ClassBinder().ClassId(), 0x44C0E960u);
    EXPECT_EQ(Zan::RenderTarget::ClassBinder().ClassId(), 0x8CB4D3C0u);
    EXPECT_EQ(Zan::BitmapFontResource::ClassBinder().ClassId(), 0x9EDD843Au);
    EXPECT_EQ(Zan::IFSMeshResource::ClassBinder().ClassId(), 0x89AB106Eu);
    EXPECT_EQ(Zan::TextureResourceInfo::ClassBinder().ClassId(), 0x24E4C0DAu);
    EXPECT_EQ(Zan::IFSResourceInfo::ClassBinder().ClassId(), 0x5A2A7CC9u);
    EXPECT_EQ(Zan::FindBinderByClassId(0x97D43959u), &Zan::ImageResource::ClassBinder());
    EXPECT_EQ(Zan::FindBinderByClassId(0x2C2E67D1u), &Zan::RenderTarget::ClassBinder());
    EXPECT_EQ(Zan::FindBinderByClassId(0xC86A2F76u), &Zan::TextureResourceInfo::ClassBinder());
    EXPECT_EQ(Zan::FindBinderByClassId(0xFF9CA3E8u), &Zan::IFSResourceInfo::ClassBinder());
}

TEST_F(ResourceRecordTest, VersionsOtherThanOneFail)
{
    // Only version 1 loads. For the mesh, the stream position staying at 0 shows that the version
    // is checked before any read.
    for (int version : {0, 2}) {
        bool loaded = true;
        Loaded<Zan::ImageResource>(ImageResourceRecord().Bytes(), version, &loaded);
        EXPECT_FALSE(loaded);
        Loaded<Zan::RenderTarget>(ImageResourceRecord().Bytes(), version, &loaded);
        EXPECT_FALSE(loaded);
        Loaded<Zan::BitmapFontResource>(BitmapFontRecord().Bytes(), version, &loaded);
        EXPECT_FALSE(loaded);
        // The mesh refuses before reading anything.
        auto mesh = Make<Zan::IFSMeshResource>();
        MemoryFileIO stream(MeshResourceRecord().Bytes());
        EXPECT_FALSE(mesh->Load(&stream, version));
        EXPECT_EQ(stream.Position(), 0u);
    }
}

// A record with no rectangle marks the image as the whole picture, and LoadTexture sets the source
// size to the picture's 300x200. The save writes the image size but not that computed rectangle,
// then puts src_width back to 300. A stored 10,10,32,32 rectangle is kept as it is.
TEST_F(ResourceRecordTest, WholePictureStaysMinusOneAndAStoredRectangleStays)
{
    graphics_.files["data/a.png"] = {300, 200};
    auto whole = Loaded<Zan::ImageResource>(ImageResourceRecord().Set(Str("stTextureName", "a.png")).Bytes());
    EXPECT_TRUE(whole->wholePicture);
    ASSERT_TRUE(whole->LoadTexture("data"));
    EXPECT_EQ(whole->image_width, 300);
    EXPECT_EQ(whole->image_height, 200);
    EXPECT_EQ(whole->src_width, 300.0f);
    EXPECT_EQ(whole->src_height, 200.0f);
    EXPECT_EQ(Saved(*whole), ImageResourceRecord().Set(Str("stTextureName", "a.png")).Set(Int("image_width", 300)).Set(Int("image_height", 200)).Bytes());
    EXPECT_EQ(whole->src_width, 300.0f);  // restored after the save

    const Record stored = ImageResourceRecord()
                              .Set(Str("stTextureName", "a.png"))
                              .Set(Float("src_x", 10))
                              .Set(Float("src_y", 10))
                              .Set(Float("src_width", 32))
                              .Set(Float("src_height", 32));
    auto part = Loaded<Zan::ImageResource>(stored.Bytes());
    ASSERT_TRUE(part->LoadTexture("data"));
    EXPECT_EQ(part->src_x, 10.0f);
    EXPECT_EQ(part->src_width, 32.0f);
    EXPECT_EQ(part->image_width, 300);
}

TEST_F(ResourceRecordTest, NewImageFitsItsFirstPicture)
{
    graphics_.files["data/a.png"] = {300, 200};
    auto image = Make<Zan::ImageResource>();
    // A new image starts at width 256. LoadTexture without a texture name fails and changes
    // nothing.
    EXPECT_EQ(image->image_width, 256);
    EXPECT_FALSE(image->LoadTexture("data"));  // no name: nothing changes
    image->stTextureName = "a.png";
    ASSERT_TRUE(image->LoadTexture("data"));
    EXPECT_EQ(image->src_x, 0.0f);
    EXPECT_EQ(image->src_width, 300.0f);
    EXPECT_EQ(image->src_height, 200.0f);
    EXPECT_EQ(image->GetSourceName(), "a.png");
}

// A clone gets its own self handle but shares one texture cell with the original, so releasing the
// original's texture empties the clone's too. "AAAA" gives 3 bytes, enough for the 2 that a 2x2
// level needs.
TEST_F(ResourceRecordTest, ClonesShareTheTextureCell)
{
    auto image = Make<Zan::ImageResource>();
    ASSERT_TRUE(image->RestoreBase64("2,2,21,AAAA"));
    EXPECT_EQ(image->image_width, 2);
    std::shared_ptr<Zan::Resource> copy = image->Clone();
    auto* clone = static_cast<Zan::ImageResource*>(copy.get());
    EXPECT_TRUE(clone->texture);
    EXPECT_NE(clone->GetSelf(), image->GetSelf());
    image->texture.Release();
    EXPECT_FALSE(clone->texture);
    // A failed reload empties the cell for every holder too.
    ASSERT_TRUE(image->RestoreBase64("2,2,21,AAAA"));
    std::shared_ptr<Zan::Resource> second = image->Clone();
    image->stTextureName = "missing.png";
    EXPECT_FALSE(image->LoadTexture("data"));
    EXPECT_FALSE(static_cast<Zan::ImageResource*>(second.get())->texture);
}

TEST_F(ResourceRecordTest, BitmapFontLoadsOtherRecordSizesAligned)
{
    // Glyph records of 16 or 40 bytes are read in steps of the stated size, so the second glyph's
    // x is 5 either way. A 16-byte record has no room for the text, which reads as zeros, so
    // FindGlyph("B") finds nothing.
    for (std::uint32_t size : {16u, 40u}) {
        const Record record = BitmapFontRecord({Glyph(1, 2, 3, 4, "A", size), Glyph(5, 6, 7, 8, "B", size)}, size);
        auto font = Loaded<Zan::BitmapFontResource>(record.Bytes());
        ASSERT_EQ(font->glyphs.size(), 2u) << size;
        EXPECT_EQ(font->glyphs[1].x, 5) << size;
        if (size == 16) {
            EXPECT_EQ(font->glyphs[1].text[0], 0) << "text bytes past a short record are zero";
            EXPECT_EQ(font->FindGlyph("B"), nullptr);
        } else {
            EXPECT_EQ(font->FindGlyph("B"), &font->glyphs[1]);
        }
    }
}

TEST_F(ResourceRecordTest, BitmapFontCountsBeyondTheDataStop)
{
    Record record = BitmapFontRecord({Glyph(1, 2, 3, 4, "A")});
    std::vector<std::uint8_t> bytes = record.Bytes();
    // The count sits 4 + 28 bytes before the end; claim a billion records.
    const std::size_t countAt = bytes.size() - 28 - 8;
    // Stores 0x40000000 lowest byte first, the 1073741824 named in the fault text.
    for (int i = 0; i < 4; ++i)
        bytes[countAt + i] = static_cast<std::uint8_t>(0x40000000u >> (8 * i));
    bool loaded = true;
    auto font = Loaded<Zan::BitmapFontResource>(bytes, 1, &loaded);
    EXPECT_FALSE(loaded);
    // Refused before the first record: the count claims more than the bytes after it hold.
    EXPECT_EQ(font->glyphs.size(), 0u);
    EXPECT_EQ(Zan::TakeReadFault(), "glyph count 1073741824 claims more than the 28 bytes after it hold");
    // A record size of 0 ends the load at the first record.
    Record empty = BitmapFontRecord({{}, {}}, 0);
    Loaded<Zan::BitmapFontResource>(empty.Bytes(), 1, &loaded);
    EXPECT_FALSE(loaded);
}

// FindGlyph compares the whole byte text. The lone 0x82 does not match the two-byte entry, of two
// equal texts the first wins, and a trail byte alone finds nothing.
TEST_F(ResourceRecordTest, GlyphLookupIsByExactBytes)
{
    auto font = Make<Zan::BitmapFontResource>();
    Zan::BitmapGlyph glyph;
    glyph.text = {'\x82', '\xa0'};
    font->glyphs.push_back(glyph);
    glyph.text = {'\x82'};
    glyph.x = 1;
    font->glyphs.push_back(glyph);
    glyph.x = 2;
    font->glyphs.push_back(glyph);
    EXPECT_EQ(font->FindGlyph("\x82\xa0"), &font->glyphs[0]);
    EXPECT_EQ(font->FindGlyph("\x82")->x, 1);  // the first of two equal records
    EXPECT_EQ(font->FindGlyph("\xa0"), nullptr);
}

TEST_F(ResourceRecordTest, MeshCountsBeyondTheDataStop)
{
    Fixture::ByteWriter data;
    // The vertex count 0x10000000 (268435456) is followed by a single vertex of three floats, only
    // 12 bytes.
    data.U32(0x10000000u).F32(1).F32(2).F32(3);
    Record descriptor = DescriptorRecord();
    descriptor.Append(data);
    bool loaded = true;
    auto mesh = Loaded<Zan::IFSMeshResource>(MeshResourceRecord(descriptor).Bytes(), 1, &loaded);
    EXPECT_FALSE(loaded);
    // Refused before the first vertex: the count claims more than the bytes after it hold.
    EXPECT_EQ(mesh->mesh.vertices.size(), 0u);
    EXPECT_EQ(Zan::TakeReadFault(), "mesh vertex count 268435456 claims more than the 12 bytes after it hold");
}

// The script sees ResizeBuffer, resourceID (-1 for a new mesh) and stName, which writes name on
// the C++ side; a wrong argument count raises an error. A clone holds its own buffers, so resizing
// it leaves the original with 4 vertices, and its source name is "@IFS".
TEST_F(ResourceRecordTest, MeshFromScriptsAndClonesAreIndependent)
{
    ::Testing::ScriptMachine machine;
    auto mesh = Make<Zan::IFSMeshResource>();
    Sqrat::Object root = Sqrat::RootTable(machine.Vm());
    ASSERT_EQ(mesh->BindToTable(root, "mesh"), S_OK);
    EXPECT_EQ(machine.Run("ok <- mesh.ResizeBuffer(4, 6); id <- mesh.resourceID; mesh.stName = \"m\";"), "");
    EXPECT_EQ(machine.Root("ok"), "true");
    EXPECT_EQ(machine.Root("id"), "-1");
    EXPECT_EQ(mesh->name, "m");
    EXPECT_EQ(mesh->mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh->mesh.indices.size(), 6u);
    EXPECT_EQ(machine.Run("mesh.ResizeBuffer(4)"), "wrong number of parameters");
    std::shared_ptr<Zan::Resource> copy = mesh->Clone();
    auto* clone = static_cast<Zan::IFSMeshResource*>(copy.get());
    clone->mesh.ResizeBuffer(1, 1);
    EXPECT_EQ(mesh->mesh.vertices.size(), 4u);
    EXPECT_EQ(clone->GetSourceName(), "@IFS");
    EXPECT_EQ(clone->name, "m");
    machine.Close();
}

// st_texture_path reads stTextureName, a new image reports width 256, and RestoreBase64 and
// DumpBase64 round-trip the inline text. Calling DumpBase64 through the class rather than an
// instance raises "this function isn't static". On the render target, CreateBuffer sets
// image_width and DumpBase64 raises an error.
TEST_F(ResourceRecordTest, ImageScriptClass)
{
    ::Testing::ScriptMachine machine;
    auto image = Make<Zan::ImageResource>();
    image->stTextureName = "x.png";
    Sqrat::Object root = Sqrat::RootTable(machine.Vm());
    ASSERT_EQ(image->BindToTableByName(root, "image"), S_OK);
    EXPECT_EQ(machine.Run("a <- image.st_texture_path; image.stTextureName = \"y.png\"; w <- image.image_width;"
                          "ok <- image.RestoreBase64(\"1,1,21,AAD//w==\"); text <- image.DumpBase64();"),
              "");
    EXPECT_EQ(machine.Root("a"), "x.png");
    EXPECT_EQ(machine.Root("w"), "256");
    EXPECT_EQ(machine.Root("ok"), "true");
    EXPECT_EQ(machine.Root("text"), "1,1,21,AAD//w==");
    EXPECT_EQ(image->stTextureName, "y.png");
    EXPECT_EQ(machine.Run("image.DumpBase64(1)"), "wrong number of parameters");
    EXPECT_EQ(machine.Run("image.getclass().DumpBase64()"), "this function isn't static");
    // Render targets show fewer members.
    auto target = Make<Zan::RenderTarget>();
    ASSERT_EQ(target->BindToTable(root, "target"), S_OK);
    EXPECT_EQ(machine.Run("target.CreateBuffer(8, 4, 21)"), "");
    EXPECT_EQ(target->image_width, 8);
    EXPECT_NE(machine.Run("target.DumpBase64()"), "");
    machine.Close();
}

}  // namespace
