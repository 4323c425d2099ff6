/*
 * Checks how inheritance modes rebuild a child's matrix from a fixed parent:
 * ApplyInheritanceToMatrix edits a matrix in place, and MakeInheritedMatrix picks or builds a
 * matrix from current and birth sources.
 */
#include <gtest/gtest.h>

#include "effect/runtime/instance/Inheritance.h"

namespace pfx {
namespace {

// Fills elements in row-major order from the list; elements past the list keep their default from
// the Matrix constructor.
math::Matrix Rows(std::initializer_list<float> values)
{
    math::Matrix m;
    int i = 0;
    for (float v : values) {
        m.m[i++] = v;
    }
    return m;
}

void ExpectMatrix(const math::Matrix& actual, const math::Matrix& expected, const char* name)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-6f) << name << " element " << i;
    }
}

// Rows of length 2, turned, with a translation.
const math::Matrix kParent = Rows({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1});

TEST(InheritanceTest, ApplyInheritanceToMatrixByModes)
{
    const struct {
        const char* name;
        std::int32_t p, r, s;
        math::Matrix expected;
    } cases[] = {
        {"scale only", 2, 0, 1, Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1})},
        {"nothing", 0, 0, 0, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1})},
        {"rotation without scale", 0, 1, 0, Rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1})},
        {"everything current", 0, 1, 1, kParent},
        {"everything birth", 1, 2, 2, kParent},
    };
    // In every case the translation row 5, 6, 7 survives; rotation mode 0 drops the turn, and
    // scale mode 0 leaves rows of length 1.
    for (const auto& c : cases) {
        math::Matrix m = kParent;
        ApplyInheritanceToMatrix(c.p, c.r, c.s, m);
        ExpectMatrix(m, c.expected, c.name);
    }
}

TEST(InheritanceTest, MakeInheritedMatrixPicksItsSources)
{
    const math::Matrix birth = Rows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1});
    const math::Vector parentScale = math::Matrix::GetScale(kParent);
    const math::Vector birthScale = math::Matrix::GetScale(birth);
    math::Matrix out;
    // Addresses are compared: when both modes pick one source unchanged, that source matrix itself
    // is returned, not the out copy.
    EXPECT_EQ(&MakeInheritedMatrix(1, 1, out, kParent, parentScale, birth, birthScale, 0), &kParent);
    EXPECT_EQ(&MakeInheritedMatrix(2, 2, out, kParent, parentScale, birth, birthScale, 1), &birth);
    ExpectMatrix(MakeInheritedMatrix(0, 0, out, kParent, parentScale, birth, birthScale, 2), math::Matrix(), "identity");
    // In these calls the last argument 0 took the parent's translation and 1 took the birth
    // translation.
    ExpectMatrix(MakeInheritedMatrix(1, 2, out, kParent, parentScale, birth, birthScale, 1),
                 Rows({0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1}), "current turn, birth scale and place");
    const math::Vector zero{0, 0, 0, 1};
    // A zero parent scale must not spread into the result; the rows come out as unit vectors.
    ExpectMatrix(MakeInheritedMatrix(1, 0, out, kParent, zero, birth, birthScale, 0),
                 Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}), "zero scale gives unit rows");
}

}  // namespace
}  // namespace pfx
