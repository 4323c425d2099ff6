/*
 * Checks that class ids, which documents store to name a record's class, come out the same from
 * the library's hash and from the test file writer's. Both the class key and the legacy key of a
 * class must lead to the same binder. For each of the six property types, the type id and legacy
 * type code are checked. Reading a record fails on an unknown class id or on a version other than
 * 1.
 */
#include "tests/zan/core/serial/TestClasses.h"
#include "tools/zanfile/ZanFileWriter.h"
#include "zan/core/io/MemoryFileIO.h"
#include "zan/core/serial/BinderRegistry.h"

#include <gtest/gtest.h>

namespace {

// One key string and the 32-bit id it must hash to.
struct KeyCase {
    const char* key;
    std::uint32_t id;
};

// Class and legacy keys of every class of the library with the ids documents carry.
const KeyCase kKeys[] = {
    {"Layer", 0x79890BB2},           {".?AVCZanLayer@@", 0x43C46778},
    {"KeyFrame", 0x16CD8498},        {".?AVCZanKey@@", 0x940E6DF4},
    {"TimeLine", 0x521DB9A0},        {".?AVCZanTimeLine@@", 0x2F692911},
    {"Script", 0xC5CBB5E7},          {".?AVCZanScript@@", 0xAC2823F2},
    {"ZanData", 0x62D74C82},         {".?AVCZan@@", 0x5FB79438},
    {"ImageResource", 0x44C0E960},   {".?AVCZanResource2D@@", 0x97D43959},
    {"RenderTarget", 0x8CB4D3C0},    {".?AVCZanRenderTarget@@", 0x2C2E67D1},
    {"ZanFileResource", 0x3B70C460}, {".?AVCZanFileResource@@", 0x723BC215},
    {"ZanFileResourceInfo", 0x88A0D931}, {".?AVZanFileResourceInfo@@", 0x8FF773F9},
    {"TextureResourceInfo", 0x24E4C0DA}, {".?AVTextureResourceInfo@@", 0xC86A2F76},
    {"IFSResourceInfo", 0x5A2A7CC9}, {".?AVIFSResourceInfo@@", 0xFF9CA3E8},
    {"BitmapFontResource", 0x9EDD843A}, {"IFSMeshResource", 0x89AB106E},
    {"IFSMeshLayout", 0xBBB44DB9},   {"SpriteLayout", 0xBCD50C74},
    {".?AVC2DLayout@@", 0x655CD5B0}, {"StringLayout", 0xA597329B},
    {".?AVCStringLayout@@", 0x9E695D47}, {"Map2DLayout", 0x82A4162F},
    {".?AVC2DMapLayout@@", 0xC9CA5C20}, {"ZanLayout", 0x656C7D9F},
    {".?AVCZanLayout@@", 0xA21065EE}, {"ReservedLayout", 0xECD7EF7B},
    {".?AVCReservedLayout@@", 0x60EF89D8}, {"ChipResource", 0xF4E12505},
    {".?AVCZanResourceChip@@", 0xF5A9B6D1}, {"OrreryRenderLayout", 0xB736A0C0},
    {"Orrery::Render1", 0x69AFC620},
};

TEST(ClassIdTest, WriterAndLibraryAgreeOnEveryKey)
{
    // Both hashes are compared with the listed id, so for every key they must also match each
    // other.
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Zan::HashClassKey(c.key), c.id);
        EXPECT_EQ(ZanFixture::ClassId(c.key), c.id);
    }
}

TEST(ClassIdTest, BytesAboveSevenBitsAreSignExtended)
{
    // Bytes above 0x7F, where a signed char and an unsigned char give different values.
    const std::string key = "\x83\x8C\x83\x43\x83\x84";
    EXPECT_EQ(Zan::HashClassKey(key), ZanFixture::ClassId(key));
    std::uint32_t unsignedHash = 0;
    // The same mix computed over unsigned bytes. The library's result must differ from it, which
    // shows the library takes bytes as signed.
    for (unsigned char c : key)
        unsignedHash ^= c + 0x9E3779B9u + (unsignedHash << 6) + (unsignedHash >> 2);
    EXPECT_NE(Zan::HashClassKey(key), unsignedHash);
}

TEST(ClassIdTest, TypeIdsOfTheSixPropertyTypes)
{
    struct TypeCase {
        const char* property;
        std::uint32_t typeId;
        std::uint32_t code;
    };
    const TypeCase cases[] = {
        {"count", 0x1F886EB0, ZanFixture::kInt},   {"scale", 0x4EDCD7A9, ZanFixture::kFloat},
        {"shown", 0x68FE5F59, ZanFixture::kBool},  {"label", 0x857E1851, ZanFixture::kString},
        {"mask", 0xDC4DBF11, ZanFixture::kULong},  {"offset", 0x282FE8D3, ZanFixture::kLong},
    };
    // Each property's type id and legacy code must match the table, and the writer must map the
    // code to the same type id.
    auto& properties = ZanTest::AllTypes::ClassBinder().Properties();
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.property);
        auto* property = properties.Find(c.property);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetTypeId(), c.typeId);
        EXPECT_EQ(property->LegacyCode(), c.code);
        EXPECT_EQ(ZanFixture::TypeIdOfCode(c.code), c.typeId);
    }
}

TEST(ClassIdTest, LegacyKeyFindsTheSameBinder)
{
    Zan::IPropertyBinder* layer = &ZanTest::LayerKeyed::ClassBinder();
    // The class key id and the legacy key id both find the layer binder, while an id of no class
    // gives null.
    EXPECT_EQ(Zan::FindBinderByClassId(0x79890BB2), layer);
    EXPECT_EQ(Zan::FindBinderByClassId(0x43C46778), layer);
    EXPECT_EQ(Zan::FindBinderByClassId(0x12345678), nullptr);
}

TEST(ClassIdTest, UnknownIdFailsTheLoad)
{
    // The binder is obtained before reading, so a class with these ids is available to the lookup.
    ZanTest::LayerKeyed::ClassBinder();
    Fixture::ByteWriter bytes;
    bytes.U32(0x12345678);
    ZanFixture::Record().WriteTo(bytes);
    Zan::MemoryFileIO stream(bytes.Bytes());
    // The record after an unknown id is not read, and null comes back.
    EXPECT_EQ(Zan::ReadSerializable(&stream, 1), nullptr);

    Fixture::ByteWriter known;
    known.U32(0x43C46778);
    ZanFixture::Record().WriteTo(known);
    Zan::MemoryFileIO knownStream(known.Bytes());
    Zan::ISerializable* object = Zan::ReadSerializable(&knownStream, 1);
    ASSERT_NE(object, nullptr);
    void* typed = nullptr;
    EXPECT_NE(dynamic_cast<ZanTest::LayerKeyed*>(object), nullptr);
    // dynamic_cast shows the object is of the layer class, yet QueryType with that typeid answers
    // false.
    EXPECT_FALSE(object->QueryType(typeid(ZanTest::LayerKeyed), &typed));
    object->Release();
}

TEST(ClassIdTest, VersionsOtherThanOneFail)
{
    for (int version : {0, 2, -1}) {
        Zan::MemoryFileIO stream(ZanFixture::Record().Bytes());
        ZanTest::AllTypes object;
        EXPECT_FALSE(object.Load(&stream, version)) << version;
        // A refused version leaves the stream where it was, at byte 0.
        EXPECT_EQ(stream.Position(), 0u);
    }
}

}  // namespace
