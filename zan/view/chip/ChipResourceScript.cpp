// The script classes of chip sheets: "Zan::ChipResource" (also the root global "ChipResource")
// and "Zan::ChipInfo". A chip instance refers to the live record and keeps its table alive, so a
// record read before the resource loads another file stays valid for the script.

#include <cmath>

#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/ZanResourceAllocator.h"
#include "zan/view/chip/ChipResource.h"

namespace Zan {

namespace {

// A 16-bit field's new value: an integer, a float (truncated) or a bool.
struct ShortValue {
    std::int16_t value;
    static ShortValue FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        SQInteger integer = 0;
        SQFloat number = 0;
        SQBool flag = SQFalse;
        switch (sq_gettype(v, idx)) {
        case OT_INTEGER: sq_getinteger(v, idx, &integer); break;
        case OT_FLOAT:
            sq_getfloat(v, idx, &number);
            integer = std::isfinite(number) ? static_cast<SQInteger>(std::trunc(std::fmod(number, 65536.0))) : 0;
            break;
        case OT_BOOL:
            sq_getbool(v, idx, &flag);
            integer = flag ? 1 : 0;
            break;
        default: throw Sqrat::Exception("the value must be an integer, a float or a bool");
        }
        return {static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(integer)))};
    }
};

// A flag half's new value: the low 32 bits of an integer.
struct FlagWord {
    std::uint64_t value;
    static FlagWord FromScript(HSQUIRRELVM v, SQInteger idx)
    {
        SQInteger integer = 0;
        if (SQ_FAILED(sq_getinteger(v, idx, &integer)))
            throw Sqrat::Exception("the value must be an integer");
        return {static_cast<std::uint64_t>(integer) & 0xFFFFFFFFu};
    }
};

template <class Bound>
void ShortVar(Bound& info, const char* name, std::int16_t ChipRecord::*field)
{
    info.Prop(
        name, [field](ChipInfo& self) { return self.*field; },
        [field](ChipInfo& self, ShortValue value) { self.*field = value.value; });
}

// One 32-bit half of the flags, as an unsigned script integer.
template <class Bound>
void FlagHalf(Bound& info, const char* name, int shift)
{
    info.Prop(
        name, [shift](ChipInfo& self) { return static_cast<SQInteger>((self.flags >> shift) & 0xFFFFFFFFu); },
        [shift](ChipInfo& self, FlagWord half) {
            self.flags = (self.flags & ~(std::uint64_t{0xFFFFFFFFu} << shift)) | (half.value << shift);
        });
}

}  // namespace

HRESULT ChipResource::RegisterScriptClass(HSQUIRRELVM v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    try {
        SqratEx::FlexibleClass<ChipInfo> info(v, "Zan::ChipInfo");
        info.Var("chipID", &ChipRecord::chipID)
            .Var("textureID", &ChipRecord::textureID)
            .Var("resourceID", &ChipRecord::textureID)
            .Var("visible", &ChipRecord::visible);
        FlagHalf(info, "flag0", 0);
        FlagHalf(info, "flag1", 32);
        ShortVar(info, "left", &ChipRecord::left);
        ShortVar(info, "top", &ChipRecord::top);
        ShortVar(info, "width", &ChipRecord::width);
        ShortVar(info, "height", &ChipRecord::height);
        ShortVar(info, "boundType", &ChipRecord::boundType);
        ShortVar(info, "boundLeft", &ChipRecord::boundLeft);
        ShortVar(info, "boundTop", &ChipRecord::boundTop);
        ShortVar(info, "boundWidth", &ChipRecord::boundWidth);
        ShortVar(info, "boundHeight", &ChipRecord::boundHeight);

        SqratEx::FlexibleClass<ChipResource, SqratEx::ZanResourceAllocator<ChipResource>> chip(v, "Zan::ChipResource");
        chip.Func("SetChipFlag", [](ChipResource& self, int id, int bit, bool on) { return self.SetChipFlag(id, bit, on); })
            .Func("GetChipInfo",
                  [](ChipResource& self, int id) -> std::shared_ptr<ChipInfo> {
                      ChipInfo* record = self.GetChipInfo(id);
                      if (record == nullptr)
                          return nullptr;
                      // Shares the table's ownership: the record lives while the script holds it.
                      return std::shared_ptr<ChipInfo>(self.chipData, record);
                  })
            .Var("resourceID", &ChipResource::resourceID)
            .Var("stName", &ChipResource::name);
        Sqrat::RootTable(v).Bind("ChipResource", chip);
    } catch (const Sqrat::Exception&) {
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace Zan
