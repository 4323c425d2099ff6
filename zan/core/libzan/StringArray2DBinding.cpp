#include "core/script/PathArgument.h"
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
    // A path that is no text names no file: Save writes nothing and Load empties the table, as
    // for a file that cannot be opened.
    csv.Func("Save",
             [](CSV& self, const Sqrat::Object& path) {
                 const std::optional<std::string> file = Orrery::PathArgument(path);
                 return file && self.Save(*file);
             })
        .Func("Load",
              [](CSV& self, const Sqrat::Object& path) {
                  const std::optional<std::string> file = Orrery::PathArgument(path);
                  if (!file)
                      self = CSV();
                  return file && self.Load(*file);
              })
        .Func("Get", &CSV::Get)
        .Func("Set", &CSV::Set)
        .Func("Delete", &CSV::Delete)
        .Func("GetRowCount", &CSV::GetRowCount)
        .Func("GetColumnCount", &CSV::GetColumnCount);
    table.Bind("CSV", csv);
}

}  // namespace Zan
