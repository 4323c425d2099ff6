#include "core/script/bind/InstanceRecord.h"
#include "core/script/bind/Sqrat.h"
#include "zan/core/libzan/StringArray2D.h"

namespace Zan {

void RegisterStringArray2D(Sqrat::Table& table)
{
    using CSV = ScriptAPI::StringArray2D;
    Sqrat::Class<CSV, Sqrat::DefaultAllocator<CSV>> csv(table.GetVM(), "Zan::StringArray2D");
    // CSV(...) makes an empty table whatever it is given.
    Sqrat::detail::ClassData* data = &csv.Data();
    data->constructors->Clear();
    data->constructors->Add(Sqrat::detail::kAnyArity, [data](HSQUIRRELVM v) -> SQInteger {
        std::shared_ptr<CSV> object = Sqrat::DefaultAllocator<CSV>::Make(v);
        CSV* raw = object.get();
        Sqrat::detail::AttachInstance(v, 1, *data, raw, std::move(object));
        return 0;
    });
    csv.Func("Save", &CSV::Save)
        .Func("Load", &CSV::Load)
        .Func("Get", &CSV::Get)
        .Func("Set", &CSV::Set)
        .Func("Delete", &CSV::Delete)
        .Func("GetRowCount", &CSV::GetRowCount)
        .Func("GetColumnCount", &CSV::GetColumnCount);
    table.Bind("CSV", csv);
}

}  // namespace Zan
