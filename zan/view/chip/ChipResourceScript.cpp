// The script classes of chip sheets: "Zan::ChipResource" (also the root global "ChipResource")
// and "Zan::ChipInfo". A chip instance refers to the live record and keeps its table alive, so a
// record read before the resource loads another file stays valid for the script.

#include <cmath>

#include "zan/core/script/FlexibleClass.h"
#include "zan/core/script/ZanResourceAllocator.h"
#include "zan/view/chip/ChipResource.h"

namespace Zan {

namespace {

ChipInfo& Self(HSQUIRRELVM v)
{
    ChipInfo* chip = Sqrat::GetInstance<ChipInfo>(v, 1);
    if (chip == nullptr)
        throw Sqrat::Exception("this function isn't static");
    return *chip;
}

// A 16-bit field taking an integer, a float (truncated) or a bool.
void ShortVar(Sqrat::detail::ClassData& data, const char* name, std::int16_t ChipRecord::*field)
{
    data.getters[name] = [field](HSQUIRRELVM v) -> SQInteger {
        sq_pushinteger(v, Self(v).*field);
        return 1;
    };
    data.setters[name] = [field](HSQUIRRELVM v) -> SQInteger {
        ChipInfo& chip = Self(v);
        SQInteger integer = 0;
        SQFloat number = 0;
        SQBool flag = SQFalse;
        switch (sq_gettype(v, 3)) {
        case OT_INTEGER: sq_getinteger(v, 3, &integer); break;
        case OT_FLOAT:
            sq_getfloat(v, 3, &number);
            integer = std::isfinite(number) ? static_cast<SQInteger>(std::trunc(std::fmod(number, 65536.0))) : 0;
            break;
        case OT_BOOL:
            sq_getbool(v, 3, &flag);
            integer = flag ? 1 : 0;
            break;
        default: throw Sqrat::Exception("the value must be an integer, a float or a bool");
        }
        chip.*field = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(integer)));
        return 0;
    };
}

// One 32-bit half of the flags, as an unsigned script integer; writes take the low 32 bits.
void FlagHalf(Sqrat::detail::ClassData& data, const char* name, int shift)
{
    data.getters[name] = [shift](HSQUIRRELVM v) -> SQInteger {
        sq_pushinteger(v, static_cast<SQInteger>((Self(v).flags >> shift) & 0xFFFFFFFFu));
        return 1;
    };
    data.setters[name] = [shift](HSQUIRRELVM v) -> SQInteger {
        ChipInfo& chip = Self(v);
        SQInteger value = 0;
        if (SQ_FAILED(sq_getinteger(v, 3, &value)))
            throw Sqrat::Exception("the value must be an integer");
        const std::uint64_t half = static_cast<std::uint64_t>(value) & 0xFFFFFFFFu;
        chip.flags = (chip.flags & ~(std::uint64_t{0xFFFFFFFFu} << shift)) | (half << shift);
        return 0;
    };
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
        Sqrat::detail::ClassData& data = info.Data();
        FlagHalf(data, "flag0", 0);
        FlagHalf(data, "flag1", 32);
        ShortVar(data, "left", &ChipRecord::left);
        ShortVar(data, "top", &ChipRecord::top);
        ShortVar(data, "width", &ChipRecord::width);
        ShortVar(data, "height", &ChipRecord::height);
        ShortVar(data, "boundType", &ChipRecord::boundType);
        ShortVar(data, "boundLeft", &ChipRecord::boundLeft);
        ShortVar(data, "boundTop", &ChipRecord::boundTop);
        ShortVar(data, "boundWidth", &ChipRecord::boundWidth);
        ShortVar(data, "boundHeight", &ChipRecord::boundHeight);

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
