/*
 * Registers the script value classes on a full machine and checks how they are stored and seen
 * from native code. Each maths class has its own shared pool whose chunk fits the object. A script
 * IndexVector3 casts both to its own type and to its base vector at the matching address. The file
 * reader answers zero or an empty value when a read comes up short or no file is open.
 */
#include "core/script/bind/Class.h"
#include "core/script/bind/SharedPoolAllocator.h"
#include "core/script/classes/IndexVector3.h"
#include "core/script/classes/SqFileReader.h"
#include "core/script/classes/ValueClasses.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <string>

namespace {

TEST(ValueClasses, MathInstancesComeFromTheirClassPools)
{
    OrreryMachine machine;
    Orrery::RegisterValueClasses(machine.Orrery());
    // Making one instance of each class forces every pool into existence before the pool pointers
    // are checked.
    machine.Run("keep <- [orrery.Vector3(), orrery.IndexVector3(), orrery.D3DMatrix(), orrery.Matrix()];");
    ASSERT_NE(Sqrat::SharedPoolAllocator<D3DXVECTOR3>::Pool(), nullptr);
    ASSERT_NE(Sqrat::SharedPoolAllocator<Orrery::IndexVector3>::Pool(), nullptr);
    ASSERT_NE(Sqrat::SharedPoolAllocator<D3DMATRIX>::Pool(), nullptr);
    ASSERT_NE(Sqrat::SharedPoolAllocator<D3DXMATRIX>::Pool(), nullptr);
    // Each chunk holds the object with its counts, so it is at least the object's size.
    EXPECT_GE(Sqrat::SharedPoolAllocator<D3DXVECTOR3>::Pool()->ChunkSize(), sizeof(D3DXVECTOR3));
    EXPECT_GE(Sqrat::SharedPoolAllocator<D3DXMATRIX>::Pool()->ChunkSize(), sizeof(D3DXMATRIX));
}

TEST(ValueClasses, EngineCodeSeesTheScriptVectorAsItsOwnType)
{
    OrreryMachine machine;
    Orrery::RegisterValueClasses(machine.Orrery());
    machine.Run("v <- orrery.IndexVector3(); v.x = 1.5; v.index = -4;");
    const Sqrat::Object value = machine.Evaluate("v");
    const auto* vector = value.Cast<Orrery::IndexVector3*>();
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->x, 1.5f);
    EXPECT_EQ(vector->index, -4);
    const auto* base = value.Cast<D3DXVECTOR3*>();
    // The base pointer equals the derived pointer converted with static_cast, so the cast gives
    // the same address as a C++ upcast.
    EXPECT_EQ(base, static_cast<const D3DXVECTOR3*>(vector));
}

TEST(SqFileReader, ShortReadsAnswerZero)
{
    // A random number in the name keeps separate runs from sharing the file, which holds 3 bytes,
    // fewer than an int or a float needs.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vireo-sqfilereader-" + std::to_string(std::random_device{}()));
    std::ofstream(file, std::ios::binary).write("\x01\x02\x03", 3);
    Orrery::SqFileReader reader;
    ASSERT_TRUE(reader.Open(file.string().c_str()));
    EXPECT_EQ(reader.ReadInt(), 0);
    Orrery::SqFileReader floats;
    ASSERT_TRUE(floats.Open(file.string().c_str()));
    EXPECT_EQ(floats.ReadFloat(), 0.0f);
    // Readers that were never opened answer false and an empty string.
    EXPECT_EQ(Orrery::SqFileReader().ReadBool(), false);
    EXPECT_EQ(Orrery::SqFileReader().ReadString(), "");
    std::filesystem::remove(file);
}

}  // namespace
