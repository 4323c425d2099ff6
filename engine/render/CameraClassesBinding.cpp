/*
 * Exposes Camera2D and Camera3D to scripts as classes bound into a given table. One template binds
 * what both share: the update methods, slot connection, matrix getters and common fields. Each
 * class then adds its own fields, and Camera3D's eye, at and up vectors are bound one component at
 * a time as properties. The matrix getters write into a matrix object the script passes in rather
 * than returning a new one.
 */
#include "engine/render/CameraClasses.h"

#include "core/script/bind/Sqrat.h"
#include "engine/render/Camera2D.h"
#include "engine/render/Camera3D.h"
#include "engine/render/CommandSlot.h"

namespace Orrery {
namespace {

// Copies matrix into a Matrix or D3DMatrix instance.
void CopyMatrixTo(HSQUIRRELVM v, const HSQOBJECT& target, const D3DXMATRIX& matrix)
{
    // The stack top is restored before any throw, so a wrong argument still leaves the stack as it
    // was.
    const SQInteger top = sq_gettop(v);
    sq_pushobject(v, target);
    // A Matrix instance is tried first, then a D3DMatrix. D3DXMATRIX derives from D3DMATRIX, so
    // either result fits the same pointer, and the copy writes the 16 floats.
    D3DMATRIX* out = Sqrat::GetInstance<D3DXMATRIX>(v, -1);
    if (out == nullptr)
        out = Sqrat::GetInstance<D3DMATRIX>(v, -1);
    sq_settop(v, top);
    if (out == nullptr)
        throw Sqrat::Exception("wrong type (Matrix or D3DMatrix expected)");
    *out = matrix;
}

template <class Camera, class A>
void BindCommon(Sqrat::Class<Camera, A>& camera)
{
    // Each getter takes the VM and the target object so that CopyMatrixTo can find the instance. A
    // target of any other type raises a script error.
    camera.Func("UpdateViewMatrix", &Camera::UpdateViewMatrix)
        .Func("UpdateProjectionMatrix", &Camera::UpdateProjectionMatrix)
        .Func("UpdateViewProjectionMatrix", &Camera::UpdateViewProjectionMatrix)
        .Func("ConnectRenderSlot", &Camera::ConnectRenderSlot)
        .Func("GetViewProjectionMatrix",
              [](Camera& self, HSQUIRRELVM v, HSQOBJECT m) { CopyMatrixTo(v, m, self.ViewProjection()); })
        .Func("GetViewMatrix", [](Camera& self, HSQUIRRELVM v, HSQOBJECT m) { CopyMatrixTo(v, m, self.View()); })
        .Func("GetProjectionMatrix",
              [](Camera& self, HSQUIRRELVM v, HSQOBJECT m) { CopyMatrixTo(v, m, self.Projection()); })
        .Var("offset_x", &Camera::offsetX)
        .Var("offset_y", &Camera::offsetY)
        .Var("left", &Camera::left)
        .Var("top", &Camera::top)
        .Var("right", &Camera::right)
        .Var("bottom", &Camera::bottom)
        .Var("width", &Camera::width)
        .Var("height", &Camera::height)
        .Var("render_target_width", &Camera::renderTargetWidth)
        .Var("render_target_height", &Camera::renderTargetHeight)
        .Var("updateGroup", &Camera::updateGroup);
}

// Member pointers as template arguments give each vector component its own free getter and setter
// function, with no stored state.
template <D3DXVECTOR3 Camera3D::*Vector, float D3DXVECTOR3::*Component>
float GetComponent(Camera3D* self)
{
    return (self->*Vector).*Component;
}

template <D3DXVECTOR3 Camera3D::*Vector, float D3DXVECTOR3::*Component>
void SetComponent(Camera3D* self, float value)
{
    (self->*Vector).*Component = value;
}

template <D3DXVECTOR3 Camera3D::*Vector, float D3DXVECTOR3::*Component>
void BindComponent(Sqrat::Class<Camera3D, Sqrat::SharedPoolAllocator<Camera3D>>& camera, const char* name)
{
    camera.Prop(name, &GetComponent<Vector, Component>, &SetComponent<Vector, Component>);
}

}  // namespace

void RegisterCameraClasses(Sqrat::Table& table)
{
    HSQUIRRELVM v = table.GetVM();

    Sqrat::Class<Camera2D, Sqrat::SharedPoolAllocator<Camera2D>> camera2D(v, "Camera2D");
    BindCommon(camera2D);
    // Only Camera2D carries x, y, cx, cy, depth and the group edges; scripts read and write them
    // directly as plain fields.
    camera2D.Var("x", &Camera2D::x)
        .Var("y", &Camera2D::y)
        .Var("cx", &Camera2D::cx)
        .Var("cy", &Camera2D::cy)
        .Var("depth", &Camera2D::depth)
        .Var("groupLeft", &Camera2D::groupLeft)
        .Var("groupTop", &Camera2D::groupTop)
        .Var("groupRight", &Camera2D::groupRight)
        .Var("groupBottom", &Camera2D::groupBottom);
    table.Bind("Camera2D", camera2D);

    Sqrat::Class<Camera3D, Sqrat::SharedPoolAllocator<Camera3D>> camera3D(v, "Camera3D");
    BindCommon(camera3D);
    // Camera3D adds the billboard getter, the clip planes and fov. The fov is an angle in radians,
    // as D3DXMatrixPerspectiveFovLH takes it.
    camera3D.Func("GetBillboardMatrix",
                  [](Camera3D& self, HSQUIRRELVM vm, HSQOBJECT m) { CopyMatrixTo(vm, m, self.BillboardMatrix()); })
        .Var("z_near", &Camera3D::zNear)
        .Var("z_far", &Camera3D::zFar)
        .Var("fov", &Camera3D::fov);
    // Each of these properties reads or writes one float of the vector. A change shows in the
    // matrices only after the next update.
    BindComponent<&Camera3D::eye, &D3DXVECTOR3::x>(camera3D, "eye_x");
    BindComponent<&Camera3D::eye, &D3DXVECTOR3::y>(camera3D, "eye_y");
    BindComponent<&Camera3D::eye, &D3DXVECTOR3::z>(camera3D, "eye_z");
    BindComponent<&Camera3D::at, &D3DXVECTOR3::x>(camera3D, "at_x");
    BindComponent<&Camera3D::at, &D3DXVECTOR3::y>(camera3D, "at_y");
    BindComponent<&Camera3D::at, &D3DXVECTOR3::z>(camera3D, "at_z");
    // The up vector's z has no script name.
    BindComponent<&Camera3D::up, &D3DXVECTOR3::x>(camera3D, "up_x");
    BindComponent<&Camera3D::up, &D3DXVECTOR3::y>(camera3D, "up_y");
    table.Bind("Camera3D", camera3D);
}

}  // namespace Orrery
