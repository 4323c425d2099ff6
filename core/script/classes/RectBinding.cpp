/*
 * Registers Rect with its four float edges as read-write fields and stores the class in table
 * under Rect.
 */
#include "core/script/bind/Class.h"
#include "core/script/classes/Rect.h"
#include "core/script/classes/ValueClasses.h"

namespace Orrery {

void RegisterRectClass(Sqrat::Table& table)
{
    Sqrat::Class<Rect> rect(table.GetVM(), "Rect");
    rect.Var("left", &Rect::left).Var("top", &Rect::top).Var("right", &Rect::right).Var("bottom", &Rect::bottom);
    table.Bind("Rect", rect);
}

}  // namespace Orrery
