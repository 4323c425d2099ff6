/*
 * Registers Vector3 over D3DXVECTOR3 and IndexVector3 derived from it, both pooled by
 * SharedPoolAllocator. The arithmetic metamethods return new instances, while Mul, Div, Set and
 * Normalize change the instance they are called on. The length functions cover the whole vector
 * and each axis pair.
 */
#include "core/script/bind/Class.h"
#include "core/script/bind/SharedPoolAllocator.h"
#include "core/script/classes/IndexVector3.h"
#include "core/script/classes/ValueClasses.h"

#include <cmath>

namespace Orrery {
namespace {

using Vector = D3DXVECTOR3;

// Squared length over one axis pair, shared by the pair lengths: for (3, 4) it gives 25, so
// LengthXY of (3, 4, z) is 5.
float SumOfSquares(float a, float b)
{
    return a * a + b * b;
}

void Scale(Vector& self, float factor)
{
    self.x *= factor;
    self.y *= factor;
    self.z *= factor;
}

}  // namespace

void RegisterVector3Classes(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();
    Sqrat::Class<Vector, Sqrat::SharedPoolAllocator<Vector>> vector(v, "Vector3");
    vector.Var("x", &Vector::x).Var("y", &Vector::y).Var("z", &Vector::z);
    // Returning a Vector by value gives the script a new Vector3 instance and leaves both operands
    // unchanged.
    vector.Func("_add", [](const Vector& self, const Vector& other) {
        return Vector{self.x + other.x, self.y + other.y, self.z + other.z};
    });
    vector.Func("_sub", [](const Vector& self, const Vector& other) {
        return Vector{self.x - other.x, self.y - other.y, self.z - other.z};
    });
    vector.Func("Mul", [](Vector& self, float factor) { Scale(self, factor); });
    // One reciprocal, then three multiplications.
    vector.Func("Div", [](Vector& self, float divisor) { Scale(self, 1.0f / divisor); });
    vector.Func("Set", [](Vector& self, const Vector& other) {
        self.x = other.x;
        self.y = other.y;
        self.z = other.z;
    });
    // A zero vector becomes non-finite.
    vector.Func("Normalize", [](Vector& self) {
        // Multiplies by the reciprocal of the length: (3, 0, 4) has length 5 and becomes (0.6, 0,
        // 0.8).
        Scale(self, 1.0f / std::sqrt(self.x * self.x + self.y * self.y + self.z * self.z));
    });
    vector.Func("Length", [](const Vector& self) { return std::sqrt(self.x * self.x + self.y * self.y + self.z * self.z); });
    vector.Func("LengthSq", [](const Vector& self) { return self.x * self.x + self.y * self.y + self.z * self.z; });
    vector.Func("LengthXY", [](const Vector& self) { return std::sqrt(SumOfSquares(self.x, self.y)); });
    vector.Func("LengthYZ", [](const Vector& self) { return std::sqrt(SumOfSquares(self.y, self.z)); });
    vector.Func("LengthZX", [](const Vector& self) { return std::sqrt(SumOfSquares(self.z, self.x)); });
    vector.Func("LengthXYSq", [](const Vector& self) { return SumOfSquares(self.x, self.y); });
    vector.Func("LengthYZSq", [](const Vector& self) { return SumOfSquares(self.y, self.z); });
    vector.Func("LengthZXSq", [](const Vector& self) { return SumOfSquares(self.z, self.x); });
    table.Bind("Vector3", vector);

    // Declares IndexVector3 as a script subclass of Vector3; only the index field is added here.
    Sqrat::DerivedClass<IndexVector3, Vector, Sqrat::SharedPoolAllocator<IndexVector3>> indexed(v, "IndexVector3");
    indexed.Var("index", &IndexVector3::index);
    table.Bind("IndexVector3", indexed);
}

}  // namespace Orrery
