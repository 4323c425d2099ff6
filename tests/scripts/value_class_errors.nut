// Argument counts, instances and argument types are checked.
function ErrorOf(f) {
    try { f(); } catch (error) { return error; }
    return "no error";
}
local v = orrery.Vector3();
CheckEqual(ErrorOf(function() { v.Mul(); }), "wrong number of parameters");
CheckEqual(ErrorOf(function() { v.Length(1); }), "wrong number of parameters");
CheckEqual(ErrorOf(function() { orrery.Vector3.Length(); }), "this function isn't static");
local m = orrery.Matrix();
CheckEqual(ErrorOf(function() { m.Multiply(v); }) != "no error", true);
CheckEqual(ErrorOf(function() { m.Set(1); }) != "no error", true);
CheckEqual(ErrorOf(function() { m.Translate(1, 2); }), "wrong number of parameters");
// A reader holds an open file: it cannot be cloned.
CheckEqual(ErrorOf(function() { local r = orrery.FileReader(); local c = clone r; }) != "no error", true);
