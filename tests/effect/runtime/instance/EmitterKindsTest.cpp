#include <gtest/gtest.h>

#include <cstdint>

#include "effect/runtime/fxsln/ImageLayout.h"
#include "effect/runtime/instance/Effect.h"
#include "effect/runtime/instance/EmitterKinds.h"
#include "effect/runtime/instance/Records.h"

namespace {

using namespace pfx;
namespace emitter = pfx::obj::emitter;

// Every kind a file may name, emitter or not: only the six emitter kinds make an object, and the
// object made is of the kind asked for.
TEST(EmitterKindsTest, OnlyEmitterKindsMakeAnObjectAndItIsOfThatKind)
{
    for (std::int32_t kind = -1; kind <= 20; ++kind) {
        alignas(16) std::uint8_t memory[kMaxObjectBytes];
        emitter::Base* made = emitter::ConstructEmitter(kind, memory);
        EXPECT_EQ(made != nullptr, fxsln::IsEmitter(kind)) << kind;
        EXPECT_EQ(emitter::KindOf(kind).construct != nullptr, fxsln::IsEmitter(kind)) << kind;
        if (made) {
            EXPECT_EQ(made->kind, kind);
            EXPECT_EQ(emitter::KindOf(kind).kind, kind);
            EXPECT_GT(prim::PrimitiveBytes(kind), 0) << kind;
            made->~Base();
        } else if (kind != fxsln::kNull) {
            EXPECT_EQ(prim::PrimitiveBytes(kind), 0) << kind;
        }
    }
}

// A kind without an emitter object writes no vertices and is stepped on the host.
TEST(EmitterKindsTest, AKindThatIsNoEmitterGetsARowThatDoesNothing)
{
    const emitter::EmitterKind& row = emitter::KindOf(fxsln::kGoal);
    EXPECT_EQ(row.construct, nullptr);
    EXPECT_FALSE(row.simulatedOnDevice);
    EXPECT_TRUE(emitter::KindOf(fxsln::kMassParticle).simulatedOnDevice);
    EXPECT_FALSE(emitter::WithManipulator(fxsln::kMassParticle, [](auto*) {}));
    EXPECT_TRUE(emitter::WithManipulator(fxsln::kStripe, [](auto*) {}));
}

}  // namespace
