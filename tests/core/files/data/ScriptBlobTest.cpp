/*
 * Tests WriteScriptValue and ReadScriptValue against a Squirrel VM. Values round-trip through a
 * BlobWriter and a BlobReader, exact bytes are pinned for small inputs, and values the format
 * cannot carry are refused with the entry's path. Hand-made bodies that are malformed, cut short
 * or nested too deep must load or be refused as expected. Most tests compare vm.Dump of the target
 * with an expected text and check that sq_gettop is back to 0, so no call leaves values on the
 * script stack. The reader is fed raw bodies, with no length prefix or compression.
 */
#include "core/files/data/ScriptBlob.h"

#include "ScriptTestVm.h"

#include "ExampleTable.h"
#include "HostileBodies.h"
#include "TestCaseName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using GX4::BlobReader;
using GX4::BlobWriter;

// Writes the evaluated expression, reads it back into the evaluated target (an empty table by
// default) and returns the target's dump. A failed write or a leftover stack value is flagged as a
// test failure, but the dump is still returned.
std::string RoundTrip(ScriptTestVm& vm, const std::string& expression, const std::string& into = "{}")
{
    BlobWriter out;
    EXPECT_TRUE(GX4::WriteScriptValue(out, vm.Vm(), vm.Eval(expression)));
    const HSQOBJECT target = vm.Eval(into);
    BlobReader in(out.Data(), out.Size());
    GX4::ReadScriptValue(in, vm.Vm(), target);
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
    return vm.Dump(target);
}

TEST(ScriptBlob, ExampleTableRoundTrips)
{
    ScriptTestVm vm;
    EXPECT_EQ(RoundTrip(vm, kExampleTable), kExampleDump);
}

struct WriteCase {
    const char* name;
    const char* expression;
    const char* loaded;
};

// Each case pairs an expression with the dump expected after a round trip into an empty table.
// Float keys, bool keys, functions and nulls vanish with their entries, while null array elements
// stay, and floats come back single precision, hence 0.1f.
const WriteCase kWriteCases[] = {
    {"float key drops its entry", "{ [1.5] = 1, a = 2 }", "{\"a\"=2}"},
    {"bool key drops its entry", "{ [true] = 1, a = 2 }", "{\"a\"=2}"},
    {"function value drops its entry", "{ f = function() {}, a = 2 }", "{\"a\"=2}"},
    {"null value drops its entry", "{ n = null, a = 2 }", "{\"a\"=2}"},
    {"integers at the 32-bit bounds", "{ a = 2147483647, b = -2147483648, c = -3, [-2147483648] = 1 }",
     "{\"a\"=2147483647,\"b\"=-2147483648,\"c\"=-3,-2147483648=1}"},
    {"float stored as single precision", "{ f = 0.1 }", "{\"f\"=0.1f}"},
    {"array keeps null elements", "{ a = [null, 1] }", "{\"a\"=[null,1]}"},
    {"nested arrays and tables", "{ a = [[1], {b = [2, {c = 3}]}] }", "{\"a\"=[[1],{\"b\"=[2,{\"c\"=3}]}]}"},
    {"bool values", "{ t = true, f = false }", "{\"f\"=false,\"t\"=true}"},
};

class ScriptBlobWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ScriptBlobWrite, LoadsBackAsExpected)
{
    ScriptTestVm vm;
    EXPECT_EQ(RoundTrip(vm, GetParam().expression), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptBlobWrite, testing::ValuesIn(kWriteCases), TestCaseName());

// Values that would come back changed are refused, and the refusal names the entry; keys and
// values the format has no tag for are still skipped without a word.
struct RefusalCase {
    const char* name;
    const char* expression;
    const char* refusal;
};

// The refusal names the path to the entry: dotted names for table keys and [i] for array indexes
// and integer keys, as in a.b[2] for the third element of a.b. A key with a NUL byte is named only
// up to that byte, k.
const RefusalCase kRefusalCases[] = {
    {"integer past 32 bits", "{ big = 0x100000005 }", "key big: the integer 4294967301 does not fit the format's 32 bits"},
    {"negative integer past 32 bits", "{ neg = -4294967296 }",
     "key neg: the integer -4294967296 does not fit the format's 32 bits"},
    {"string with a NUL byte", "{ nul = \"ab\\x00cd\" }",
     "key nul: the string holds a NUL byte, which the format cannot carry"},
    {"key with a NUL byte", "{ [\"k\\x00x\"] = 1 }", "key k: the key holds a NUL byte, which the format cannot carry"},
    {"integer key past 32 bits", "{ [0x100000000] = 1 }", "key [4294967296]: the key 4294967296 does not fit the format's 32 bits"},
    {"nested entry by its path", "{ a = { b = [1, 2, 2147483648] } }",
     "key a.b[2]: the integer 2147483648 does not fit the format's 32 bits"},
    {"array element", "[0, \"x\\x00\"]", "key [1]: the string holds a NUL byte, which the format cannot carry"},
};

class ScriptBlobRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ScriptBlobRefusal, RefusesAndNamesTheEntry)
{
    ScriptTestVm vm;
    BlobWriter out;
    std::string refusal;
    EXPECT_FALSE(GX4::WriteScriptValue(out, vm.Vm(), vm.Eval(GetParam().expression), &refusal));
    EXPECT_EQ(refusal, GetParam().refusal);
    // A refused write still leaves the script stack empty.
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptBlobRefusal, testing::ValuesIn(kRefusalCases), TestCaseName());

TEST(ScriptBlob, ArrayReadsIntoArrayAndTable)
{
    ScriptTestVm vm;
    // Reading an array into a longer array overwrites only the indexes it carries, so 9 survives;
    // read into a table, its indexes become integer keys.
    EXPECT_EQ(RoundTrip(vm, "[4, 5, 6]", "[0, 0, 0, 9]"), "[4,5,6,9]");
    EXPECT_EQ(RoundTrip(vm, "[4, 5]", "{}"), "{0=4,1=5}");
    // Elements beyond the target array are refused one by one; reading goes on.
    EXPECT_EQ(RoundTrip(vm, "[4, 5, 6]", "[0]"), "[4]");
    // Only the integer key 0 fits the one-element target, so the key a is dropped.
    EXPECT_EQ(RoundTrip(vm, "{ a = 1, [0] = 2 }", "[0]"), "[2]");
}

TEST(ScriptBlob, LoadingKeepsOtherKeysAndOverwritesLoadedOnes)
{
    ScriptTestVm vm;
    // Loading sets entries one at a time: b is overwritten and c is left in place.
    EXPECT_EQ(RoundTrip(vm, "{ a = 1, b = 2 }", "{ b = 5, c = 3 }"), "{\"a\"=1,\"b\"=2,\"c\"=3}");
}

TEST(ScriptBlob, NonContainerWritesOnlyTheEndTag)
{
    ScriptTestVm vm;
    BlobWriter out;
    EXPECT_TRUE(GX4::WriteScriptValue(out, vm.Vm(), vm.Eval("42")));
    // A plain integer is no container, so only the 4-byte end tag is written, the same bytes that
    // close the entry in the next test.
    EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x01}));
}

TEST(ScriptBlob, EncodingOfOneEntry)
{
    ScriptTestVm vm;
    BlobWriter out;
    EXPECT_TRUE(GX4::WriteScriptValue(out, vm.Vm(), vm.Eval("{ a = -2 }")));
    // First the key: the string tag, the byte count 1 stored low byte first, and the byte 'a'.
    // Then the integer tag and -2 as FE FF FF FF, then the root's end tag.
    EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{0x10, 0x00, 0x00, 0x08, 1, 0, 0, 0, 'a',  //
                                                      0x02, 0x00, 0x00, 0x05, 0xFE, 0xFF, 0xFF, 0xFF,  //
                                                      0x01, 0x00, 0x00, 0x01}));
}

TEST(ScriptBlob, SelfSizedUserDataRoundTripsAndOtherUserDataIsDropped)
{
    ScriptTestVm vm;
    const HSQOBJECT table = vm.Eval("{}");
    HSQUIRRELVM v = vm.Vm();
    // The table stays just below each pushed key and userdata pair, so sq_rawset at -3 stores into
    // it; the final pop empties the stack again.
    sq_pushobject(v, table);
    sq_pushstring(v, "mine", -1);
    auto* memory = static_cast<unsigned char*>(sq_newuserdata(v, 3));
    memory[0] = 0xAB, memory[1] = 0xCD, memory[2] = 0xEF;
    // The type tag 3 equals the 3 bytes allocated, which is what lets this userdata be written
    // with its bytes.
    sq_settypetag(v, -1, reinterpret_cast<SQUserPointer>(std::uintptr_t{3}));
    sq_rawset(v, -3);
    static int foreignTypeIdentity;
    sq_pushstring(v, "foreign", -1);
    sq_newuserdata(v, 8);
    sq_settypetag(v, -1, &foreignTypeIdentity);  // a pointer, not a size: its memory must not be read
    sq_rawset(v, -3);
    sq_pop(v, 1);

    BlobWriter out;
    ASSERT_TRUE(GX4::WriteScriptValue(out, v, table));
    const HSQOBJECT target = vm.Eval("{}");
    BlobReader in(out.Data(), out.Size());
    GX4::ReadScriptValue(in, v, target);
    EXPECT_EQ(vm.Dump(target), "{\"mine\"=userdata(3:abcdef)}");
}

TEST(ScriptBlob, CyclesAndDeepNestingAreRefused)
{
    ScriptTestVm vm;
    BlobWriter cyclic;
    // A table that holds itself is refused, and the stack still ends empty.
    EXPECT_FALSE(GX4::WriteScriptValue(cyclic, vm.Vm(), vm.Eval("(function() { local t = {}; t.self <- t; return t; })()")));
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);

    // deepest is exactly kMaxBlobNesting tables around the integer 1, and wrapping it once more
    // crosses the limit.
    std::string deepest = "1";
    for (int i = 0; i < GX4::kMaxBlobNesting; ++i)
        deepest = "{ a = " + deepest + " }";
    BlobWriter fits;
    EXPECT_TRUE(GX4::WriteScriptValue(fits, vm.Vm(), vm.Eval(deepest)));
    BlobWriter tooDeep;
    EXPECT_FALSE(GX4::WriteScriptValue(tooDeep, vm.Vm(), vm.Eval("{ a = " + deepest + " }")));
}

// Built and walked through the C API only, so that no script call has grown the stack before.
TEST(ScriptBlob, DeepestTablesFitASmallScriptStack)
{
    ScriptTestVm vm(8);
    HSQUIRRELVM v = vm.Vm();
    HSQOBJECT inner;
    sq_resetobject(&inner);
    // Builds from the innermost table out: each table gets b = its depth and a = the one built
    // before it. The last one built, at depth kMaxBlobNesting - 1, becomes the root.
    for (int depth = 0; depth < GX4::kMaxBlobNesting; ++depth) {
        sq_newtable(v);
        sq_pushstring(v, "b", -1);
        sq_pushinteger(v, depth);
        sq_rawset(v, -3);
        if (depth > 0) {
            sq_pushstring(v, "a", -1);
            sq_pushobject(v, inner);
            sq_rawset(v, -3);
            // The previous table is now held by its parent's a, so its own extra reference can go.
            sq_release(v, &inner);
        }
        sq_getstackobj(v, -1, &inner);
        // The added reference keeps the newest table alive after the pop below leaves the stack
        // empty.
        sq_addref(v, &inner);
        sq_pop(v, 1);
    }
    BlobWriter out;
    ASSERT_TRUE(GX4::WriteScriptValue(out, v, inner));
    sq_newtable(v);
    HSQOBJECT target;
    sq_getstackobj(v, -1, &target);
    sq_addref(v, &target);
    sq_pop(v, 1);
    BlobReader in(out.Data(), out.Size());
    GX4::ReadScriptValue(in, v, target);
    // The table read back must dump the same as the chain that was written.
    EXPECT_EQ(vm.Dump(target), vm.Dump(inner));
    sq_release(v, &target);
    sq_release(v, &inner);
}

// Hand-made bodies: what the reader makes of malformed or cut data.
void Key(BlobWriter& w, const char* name)
{
    w.WriteU32(GX4::kBlobTagString);
    w.WriteU32(static_cast<std::uint32_t>(std::strlen(name)));
    w.WriteBytes(name, std::strlen(name));
}
void Int(BlobWriter& w, std::int32_t value)
{
    w.WriteU32(GX4::kBlobTagInteger);
    w.WriteU32(static_cast<std::uint32_t>(value));
}

struct CraftedCase {
    const char* name;
    std::function<void(BlobWriter&)> build;
    // Besides the return value, whole also says whether the refusal text must stay empty.
    bool whole;          // read, rather than refused whole
    const char* loaded;  // the target afterwards
};

// Reading starts from an empty table, so a refused body leaves "{}".
const CraftedCase kCraftedCases[] = {
    {"zero tag ends the container", [](BlobWriter& w) { Key(w, "a"); Int(w, 1); w.WriteU32(0); Key(w, "b"); Int(w, 2); },
     true, "{\"a\"=1}"},
    {"any other key tag ends it", [](BlobWriter& w) { Key(w, "a"); Int(w, 1); w.WriteU32(GX4::kBlobTagFloat); Key(w, "b"); Int(w, 2); },
     true, "{\"a\"=1}"},
    {"truncated value is refused",
     [](BlobWriter& w) { Key(w, "a"); w.WriteU32(GX4::kBlobTagInteger); w.WriteByte(0x05); w.WriteByte(0x01); }, false, "{}"},
    {"truncated after the value tag is refused", [](BlobWriter& w) { Key(w, "a"); w.WriteU32(GX4::kBlobTagInteger); }, false, "{}"},
    {"missing end tags are refused",
     [](BlobWriter& w) { Key(w, "t"); w.WriteU32(GX4::kBlobTagTable); Key(w, "x"); Int(w, 1); }, false, "{}"},
    {"missing only the last end tag is refused",
     [](BlobWriter& w) { Key(w, "t"); w.WriteU32(GX4::kBlobTagTable); Key(w, "x"); Int(w, 1); w.WriteU32(GX4::kBlobEndTag); },
     false, "{}"},
    {"string longer than the data is refused",
     [](BlobWriter& w) { Key(w, "a"); Int(w, 1); Key(w, "s"); w.WriteU32(GX4::kBlobTagString); w.WriteU32(10); w.WriteBytes("abc", 3); },
     false, "{}"},
    {"key longer than the data is refused",
     [](BlobWriter& w) { Key(w, "a"); Int(w, 1); w.WriteU32(GX4::kBlobTagString); w.WriteU32(0xFFFFFFF0); w.WriteBytes("abc", 3); },
     false, "{}"},
    {"huge array count is refused",
     [](BlobWriter& w) { Key(w, "a"); Int(w, 1); Key(w, "r"); w.WriteU32(GX4::kBlobTagArray); w.WriteU32(0xFFFFFFFF); Int(w, 0); Int(w, 1); },
     false, "{}"},
    {"huge userdata is refused",
     [](BlobWriter& w) { Key(w, "u"); w.WriteU32(GX4::kBlobTagUserData); w.WriteU32(0x7FFFFFFF); w.WriteBytes("xy", 2); }, false, "{}"},
    {"unknown value tag drops only its key",
     [](BlobWriter& w) { Key(w, "f"); w.WriteU32(0x08000100); Key(w, "a"); Int(w, 1); w.WriteU32(GX4::kBlobEndTag); }, true,
     "{\"a\"=1}"},
    {"null value drops only its key",
     [](BlobWriter& w) { Key(w, "n"); w.WriteU32(GX4::kBlobTagNull); Key(w, "a"); Int(w, 1); w.WriteU32(GX4::kBlobEndTag); }, true,
     "{\"a\"=1}"},
    {"array entry outside the array is ignored",
     [](BlobWriter& w) {
         // The array states one element but carries two index and value pairs: 5 = 7 lies outside
         // it and is ignored, while 0 = 8 fills it.
         Key(w, "r"); w.WriteU32(GX4::kBlobTagArray); w.WriteU32(1);
         Int(w, 5); Int(w, 7); Int(w, 0); Int(w, 8); w.WriteU32(GX4::kBlobEndTag);
         Key(w, "a"); Int(w, 1); w.WriteU32(GX4::kBlobEndTag);
     },
     true, "{\"a\"=1,\"r\"=[8]}"},
    {"empty input loads nothing", [](BlobWriter&) {}, true, "{}"},
};

class ScriptBlobCrafted : public testing::TestWithParam<CraftedCase> {};

TEST_P(ScriptBlobCrafted, ReadsAsExpected)
{
    ScriptTestVm vm;
    BlobWriter body;
    // The body is read as built, with no root tag in front, matching what the writer produces.
    GetParam().build(body);
    const HSQOBJECT target = vm.Eval("{}");
    BlobReader in(body.Data(), body.Size());
    std::string refusal;
    EXPECT_EQ(GX4::ReadScriptValue(in, vm.Vm(), target, &refusal), GetParam().whole);
    EXPECT_EQ(refusal.empty(), GetParam().whole) << refusal;
    EXPECT_EQ(vm.Dump(target), GetParam().loaded);
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
    // Whatever is read can be written again.
    BlobWriter again;
    // Whatever the reader leaves in a target, even after refusing a body, must be writable again.
    EXPECT_TRUE(GX4::WriteScriptValue(again, vm.Vm(), target));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptBlobCrafted, testing::ValuesIn(kCraftedCases), TestCaseName());

// Array counts that each fit the bytes left but together claim them many times over: what the
// reader allocates stays within what the body's bytes could fill, and since no genuine body
// claims its bytes twice, the body is refused whole.
TEST(ScriptBlob, ArrayCountsTogetherStayWithinTheBodysBytes)
{
    ScriptTestVm vm;
    // There are 2000 arrays of 2000 elements each, under distinct keys. Each count alone fits the
    // 2000 * kMinArrayEntryBytes of padding, but together they claim 2000 times that.
    const BlobWriter body = RepeatedArrayHeaders(2000, 2000, true);
    const HSQOBJECT target = vm.Eval("{ keep = 0 }");
    BlobReader in(body.Data(), body.Size());
    std::string refusal;
    EXPECT_FALSE(GX4::ReadScriptValue(in, vm.Vm(), target, &refusal));
    EXPECT_EQ(refusal, "damaged: its arrays claim more elements than its " + std::to_string(body.Size()) + " bytes hold");
    // What was allocated before the refusal may not exceed what the body's bytes could fill at
    // kMinArrayEntryBytes per element.
    EXPECT_LE(ArrayElements(vm.Vm(), target), body.Size() / GX4::kMinArrayEntryBytes);
    EXPECT_EQ(vm.Dump(target), "{\"keep\"=0}");
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

// Every body ends with its end marker, so a body cut at any length is refused whole, with the
// reason, and the target keeps what it held.
TEST(ScriptBlob, ABodyCutAtAnyLengthIsRefusedWhole)
{
    ScriptTestVm vm;
    const BlobWriter body = FourKeyBody();
    {
        const HSQOBJECT whole = vm.Eval("{}");
        BlobReader in(body.Data(), body.Size());
        EXPECT_TRUE(GX4::ReadScriptValue(in, vm.Vm(), whole));
        EXPECT_EQ(vm.Dump(whole), vm.DumpExpression(kFourKeyTable));
    }
    // Every prefix, from 1 byte to one short of the whole, must fail with "cut short: " at the
    // start of its reason (rfind at 0 returns 0 only then) and leave keep = 0 alone.
    for (std::size_t size = 1; size < body.Size(); ++size) {
        const HSQOBJECT target = vm.Eval("{ keep = 0 }");
        BlobReader in(body.Data(), size);
        std::string refusal;
        EXPECT_FALSE(GX4::ReadScriptValue(in, vm.Vm(), target, &refusal)) << size;
        EXPECT_EQ(refusal.rfind("cut short: ", 0), 0u) << size << ": " << refusal;
        EXPECT_EQ(vm.Dump(target), "{\"keep\"=0}") << size;
        EXPECT_EQ(sq_gettop(vm.Vm()), 0);
    }
    const struct {
        const char* name;
        BlobWriter body;
        std::string reason;
    } cases[] = {
        {"cut after the first key", [&body] { BlobWriter w; w.WriteBytes(body.Data(), 9); return w; }(),
         "cut short: its 9 bytes end before its end marker"},
        {"array count of 1000000", ArrayCountPastTheEndBody(), "cut short: an array of 1000000 elements passes the 8 bytes left"},
        {"string past the end", TextPastTheEndBody(), "cut short: a string of 1000 bytes passes the 7 bytes left"},
    };
    for (const auto& c : cases) {
        const HSQOBJECT target = vm.Eval("{ keep = 0 }");
        BlobReader in(c.body.Data(), c.body.Size());
        std::string refusal;
        EXPECT_FALSE(GX4::ReadScriptValue(in, vm.Vm(), target, &refusal)) << c.name;
        EXPECT_EQ(refusal, c.reason) << c.name;
        EXPECT_EQ(vm.Dump(target), "{\"keep\"=0}") << c.name;
    }
}

// The writer spends the least bytes an element can take on arrays of nulls: the bound on counts
// still lets every such array in, nested ones included.
TEST(ScriptBlob, ArraysOfNullsFillTheirCounts)
{
    ScriptTestVm vm;
    // array(n) makes n nulls, so these counts, nested ones included, must pass the reader's bound
    // on counts and come back with the same sizes.
    const char* table = "{ a = array(500), b = [array(300), [array(200), []]], c = \"tail\" }";
    EXPECT_EQ(RoundTrip(vm, table), vm.DumpExpression(table));
}

// Another writer may store NUL bytes: the format counts a text's bytes, so they are read whole.
TEST(ScriptBlob, TextsAreReadWholeByTheirByteCount)
{
    ScriptTestVm vm;
    BlobWriter body;
    const std::string key("k\0x", 3);
    const std::string value("ab\0cd", 5);
    const std::string plain("x");
    const std::string tail("x\0", 2);
    // Written in turn as key, value, key, value: "k\0x" = "ab\0cd" and "x" = "x\0", the last text
    // ending in its NUL byte.
    for (const std::string* text : {&key, &value, &plain, &tail}) {
        body.WriteU32(GX4::kBlobTagString);
        body.WriteU32(static_cast<std::uint32_t>(text->size()));
        body.WriteBytes(text->data(), text->size());
    }
    // One end tag closes the root after the two entries.
    body.WriteU32(GX4::kBlobEndTag);
    const HSQOBJECT target = vm.Eval("{}");
    BlobReader in(body.Data(), body.Size());
    EXPECT_TRUE(GX4::ReadScriptValue(in, vm.Vm(), target));
    // The expected dump is built from the same strings, so the NUL bytes are compared as well.
    EXPECT_EQ(vm.Dump(target), "{\"" + key + "\"=\"" + value + "\",\"" + plain + "\"=\"" + tail + "\"}");
    EXPECT_EQ(sq_gettop(vm.Vm()), 0);
}

// The deepest body the writer writes loads; a deeper one from another writer is refused whole,
// aloud, and the target keeps what it held.
TEST(ScriptBlob, NestingDeeperThanTheLimitIsRefusedWhole)
{
    ScriptTestVm vm;
    const struct {
        const char* name;
        std::uint32_t tag;
    } kinds[] = {{"tables", GX4::kBlobTagTable}, {"arrays", GX4::kBlobTagArray}};
    for (const auto& kind : kinds) {
        // Checks exactly at the limit, one level past it and ten levels past it.
        for (int containers : {GX4::kMaxBlobNesting, GX4::kMaxBlobNesting + 1, GX4::kMaxBlobNesting + 10}) {
            // The root and containers - 1 levels inside it, the innermost holding one integer.
            BlobWriter body;
            for (int level = 1; level < containers; ++level) {
                Int(body, 0);
                body.WriteU32(kind.tag);
                // An array level also needs its count, 1, since each level holds only the element
                // at index 0.
                if (kind.tag == GX4::kBlobTagArray)
                    body.WriteU32(1);
            }
            Int(body, 0);
            Int(body, 7);
            // There is one end tag per level: the containers - 1 nested ones plus the root.
            for (int level = 0; level < containers; ++level)
                body.WriteU32(GX4::kBlobEndTag);

            const HSQOBJECT target = vm.Eval("{ keep = 1 }");
            BlobReader in(body.Data(), body.Size());
            std::string refusal;
            const bool loaded = GX4::ReadScriptValue(in, vm.Vm(), target, &refusal);
            EXPECT_EQ(sq_gettop(vm.Vm()), 0);
            // A body at the limit loads, and the loaded target can be written again.
            if (containers <= GX4::kMaxBlobNesting) {
                EXPECT_TRUE(loaded) << kind.name << " " << containers;
                BlobWriter again;
                EXPECT_TRUE(GX4::WriteScriptValue(again, vm.Vm(), target));
            } else {
                EXPECT_FALSE(loaded) << kind.name << " " << containers;
                // The refusal names 64 levels, and the target keeps the keep = 1 it held.
                EXPECT_EQ(refusal, "nested deeper than 64 levels");
                EXPECT_EQ(vm.Dump(target), "{\"keep\"=1}") << kind.name << " " << containers;
            }
        }
    }
}

}  // namespace
