/*
 * Registers D3DMatrix, a bare D3DMATRIX, and Matrix, a D3DXMATRIX with methods that set, compose,
 * invert and apply it. Each composition goes through Append, which multiplies self by a step
 * matrix in place, so Translate then Rotate applies the translation first. Set accepts either
 * class, copying through MatrixArgument.
 */
#include "core/script/bind/Class.h"
#include "core/script/bind/Exception.h"
#include "core/script/bind/SharedPoolAllocator.h"
#include "core/script/classes/ValueClasses.h"
#include "host/d3d9/D3DXMath.h"

namespace Orrery {
namespace {

using Matrix = D3DXMATRIX;

// this = this * right: right is applied after this.
void Append(Matrix& self, const Matrix& right)
{
    // Writes the product over self, with self also serving as the left operand.
    D3DXMatrixMultiply(&self, &self, &right);
}

// Set takes a Matrix or a D3DMatrix.
D3DMATRIX MatrixArgument(const Sqrat::Object& value)
{
    HSQUIRRELVM v = value.GetVM();
    // The value goes on the stack only because GetInstance reads by stack index; top lets the
    // stack be restored afterwards.
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, value.GetObject());
    // D3DXMATRIX derives from D3DMATRIX, so a Matrix instance converts to the common base pointer.
    const D3DMATRIX* matrix = Sqrat::GetInstance<Matrix>(v, -1);
    if (matrix == nullptr)
        matrix = Sqrat::GetInstance<D3DMATRIX>(v, -1);
    // The matrix is copied before the stack is restored, and the stack is restored before
    // throwing, so the error path also leaves the stack as it was.
    const D3DMATRIX copy = matrix != nullptr ? *matrix : D3DMATRIX{};
    sq_settop(v, top);
    if (matrix == nullptr)
        throw Sqrat::Exception("wrong type (Matrix or D3DMatrix expected)");
    return copy;
}

}  // namespace

void RegisterMatrixClasses(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();
    Sqrat::Class<D3DMATRIX, Sqrat::SharedPoolAllocator<D3DMATRIX>> plain(v, "D3DMatrix");
    table.Bind("D3DMatrix", plain);

    Sqrat::Class<Matrix, Sqrat::SharedPoolAllocator<Matrix>> matrix(v, "Matrix");
    matrix.Func("Set", [](Matrix& self, Sqrat::Object other) {
        // Assigns through the base, since MatrixArgument answers a plain D3DMATRIX.
        static_cast<D3DMATRIX&>(self) = MatrixArgument(other);
    });
    matrix.Func("SetIdentity", [](Matrix& self) { D3DXMatrixIdentity(&self); });
    matrix.Func("SetTranslation", [](Matrix& self, float x, float y, float z) { D3DXMatrixTranslation(&self, x, y, z); });
    matrix.Func("SetRotation", [](Matrix& self, float yaw, float pitch, float roll) {
        D3DXMatrixRotationYawPitchRoll(&self, yaw, pitch, roll);
    });
    matrix.Func("SetScaling", [](Matrix& self, float x, float y, float z) { D3DXMatrixScaling(&self, x, y, z); });
    matrix.Func("Translate", [](Matrix& self, float x, float y, float z) {
        Matrix step;
        // D3DXMatrixTranslation returns its output pointer, so step is filled and passed in one
        // expression.
        Append(self, *D3DXMatrixTranslation(&step, x, y, z));
    });
    matrix.Func("Rotate", [](Matrix& self, float yaw, float pitch, float roll) {
        Matrix step;
        Append(self, *D3DXMatrixRotationYawPitchRoll(&step, yaw, pitch, roll));
    });
    matrix.Func("Scale", [](Matrix& self, float x, float y, float z) {
        Matrix step;
        Append(self, *D3DXMatrixScaling(&step, x, y, z));
    });
    matrix.Func("Multiply", [](Matrix& self, const Matrix& other) { Append(self, other); });
    // A matrix without an inverse stays as it is.
    matrix.Func("Inverse", [](Matrix& self) { D3DXMatrixInverse(&self, nullptr, &self); });
    matrix.Func("Vec3Transform", [](const Matrix& self, D3DXVECTOR3& point) {
        // Transforms the given Vector3 in place as a point with w of 1, dividing the result by its
        // w.
        D3DXVec3TransformCoord(&point, &point, &self);
    });
    matrix.Func("GetTranslation", [](const Matrix& self, D3DXVECTOR3& out) {
        // Row 3 holds the translation in D3DX's row-vector layout: after SetTranslation(1, 2, 3),
        // out becomes (1, 2, 3).
        out.x = self.m[3][0];
        out.y = self.m[3][1];
        out.z = self.m[3][2];
    });
    table.Bind("Matrix", matrix);
}

}  // namespace Orrery
