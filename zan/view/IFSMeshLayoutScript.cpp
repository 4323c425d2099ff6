// The script face of a mesh layout: the class "Zan::IFSMeshLayout" and the element tables x, y, z,
// u, v, diffuse and index. Each element table is empty; its delegate (the accessor table) holds
// the layout under "layout" and the natives "_get" and "_set", which find the layout through the
// table they are called on, so a table that outlives its layout raises a script error.

#include "core/script/bind/Delegate.h"
#include "zan/core/script/FlexibleClass.h"
#include "zan/view/IFSMeshLayout.h"
#include "zan/core/document/LayoutValues.h"
#include "zan/core/document/Layer.h"

namespace Zan {

namespace {

constexpr const char* kMemberNames[IFSMeshLayout::kMemberCount] = {"x", "y", "z", "u", "v", "diffuse", "index"};

// The layout named by the "layout" entry reachable from the table at 1 (its delegate holds it).
IFSMeshLayout* LayoutOfTable(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    IFSMeshLayout* layout = nullptr;
    sq_pushstring(v, "layout", -1);
    if (SQ_SUCCEEDED(sq_get(v, 1)))
        layout = Sqrat::GetInstance<IFSMeshLayout>(v, -1);
    else
        sq_reseterror(v);
    sq_settop(v, top);
    return layout;
}

bool IsNumber(HSQUIRRELVM v, SQInteger index)
{
    const SQObjectType type = sq_gettype(v, index);
    return type == OT_INTEGER || type == OT_FLOAT;
}

// Any key that is not a number is no element: the machine reports the missing index.
SQInteger NoSuchIndex(HSQUIRRELVM v)
{
    sq_pushnull(v);
    return sq_throwobject(v);
}

// Raw: a metamethod whose missing index throws null, which bound functions cannot.
template <IFSMeshLayout::Member M>
SQInteger GetElement(HSQUIRRELVM v)
{
    IFSMeshLayout* layout = LayoutOfTable(v);
    if (layout == nullptr)
        return Sqrat::RaiseError(v, "the layout of this table is gone");
    if (sq_gettop(v) < 2 || !IsNumber(v, 2))
        return NoSuchIndex(v);
    SQInteger index = 0;
    sq_getinteger(v, 2, &index);
    const bool inRange = layout->InRange(M, index);
    const double value = inRange ? layout->GetElement(M, static_cast<std::size_t>(index)) : 0.0;
    if constexpr (M == IFSMeshLayout::kDiffuse || M == IFSMeshLayout::kIndex)
        sq_pushinteger(v, static_cast<SQInteger>(value));
    else
        sq_pushfloat(v, static_cast<SQFloat>(value));
    return 1;
}

// Raw: as GetElement.
template <IFSMeshLayout::Member M>
SQInteger SetElement(HSQUIRRELVM v)
{
    IFSMeshLayout* layout = LayoutOfTable(v);
    if (layout == nullptr)
        return Sqrat::RaiseError(v, "the layout of this table is gone");
    if (sq_gettop(v) < 3 || !IsNumber(v, 2))
        return NoSuchIndex(v);
    if (!IsNumber(v, 3))
        return Sqrat::RaiseError(v, "Invalid arguments.");
    SQInteger index = 0;
    SQInteger integer = 0;
    SQFloat number = 0;
    sq_getinteger(v, 2, &index);
    sq_getinteger(v, 3, &integer);
    sq_getfloat(v, 3, &number);
    layout->SetElement(M, index, number, integer);
    return 0;
}

template <IFSMeshLayout::Member M>
void BindAccessors(Sqrat::Table& accessors)
{
    accessors.SquirrelFunc("_get", &GetElement<M>).SquirrelFunc("_set", &SetElement<M>);
}

}  // namespace

HRESULT IFSMeshLayout::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    try {
        SqratEx::FlexibleClass<IFSMeshLayout> layout(v, "Zan::IFSMeshLayout");
        layout.Func("Resize", &IFSMeshLayout::Resize)
            .Var("roll_x", &IFSMeshLayout::roll_x)
            .Var("roll_y", &IFSMeshLayout::roll_y)
            .Var("roll_z", &IFSMeshLayout::roll_z)
            .Var("cor_x", &IFSMeshLayout::cor_x)
            .Var("cor_y", &IFSMeshLayout::cor_y)
            .Var("cor_z", &IFSMeshLayout::cor_z)
            .Var("scale_x", &IFSMeshLayout::scale_x)
            .Var("scale_y", &IFSMeshLayout::scale_y)
            .Var("scale_z", &IFSMeshLayout::scale_z)
            .Var("cos_x", &IFSMeshLayout::cos_x)
            .Var("cos_y", &IFSMeshLayout::cos_y)
            .Var("cos_z", &IFSMeshLayout::cos_z)
            .Var("alpha", &IFSMeshLayout::alpha)
            .Var("blend", &IFSMeshLayout::blend)
            .Var("textureFilter", &IFSMeshLayout::textureFilter)
            .Var("use_rhw", &IFSMeshLayout::use_rhw);
        for (int member = 0; member < kMemberCount; ++member) {
            const auto which = static_cast<Member>(member);
            layout.Prop(kMemberNames[member], [which](IFSMeshLayout& self) { return self.MemberTable(which); });
        }
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT IFSMeshLayout::BindToScript()
{
    std::shared_ptr<Layer> owner;
    if (const HRESULT result = ScriptOwnerOf(owner_, owner); FAILED(result))
        return result;
    HSQUIRRELVM v = owner->scriptInstance.GetVM();
    if (FAILED(RegisterScriptClass(v)))
        return E_FAIL;
    ShowThroughOwner(*owner, instance_, this);
    PointAliasesAt(*owner, *this);

    using Bind = void (*)(Sqrat::Table&);
    static constexpr Bind kBinders[kMemberCount] = {&BindAccessors<kX>, &BindAccessors<kY>,       &BindAccessors<kZ>,
                                                    &BindAccessors<kU>, &BindAccessors<kV>,       &BindAccessors<kDiffuse>,
                                                    &BindAccessors<kIndex>};
    for (int member = 0; member < kMemberCount; ++member) {
        SqratEx::TableEx elements(v);
        SqratEx::TableEx accessors(v);
        accessors.Bind("layout", instance_.Get());
        kBinders[member](accessors);
        Sqrat::SetDelegate(elements, accessors);
        memberTables_[member] = elements;
    }
    return S_OK;
}

}  // namespace Zan
