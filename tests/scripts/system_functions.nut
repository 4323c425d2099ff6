// Reference counts less the call's own reference.
local held = {};
CheckEqual(orrery.GetRefCount(held), 1);
local again = held;
CheckEqual(orrery.GetRefCount(held), 2);
CheckEqual(orrery.GetRefCount(5), 0);
CheckEqual(orrery.GetRefCount("text"), 0);
CheckEqual(orrery.GetRefCount([1, 2]), 0);

// Without input devices nothing is down.
CheckEqual(orrery.IsKeyDown(30), false);
CheckEqual(orrery.IsKeyDown("x"), false);
CheckEqual(orrery.IsPushKey(30), false);
CheckEqual(orrery.GetKeyboardState(), -1);
CheckEqual(orrery.GetJoyNum(), 0);
CheckEqual(orrery.GetJoyAxisState(), -1);
CheckEqual(orrery.GetJoyButtonState(), -1);

CheckEqual(typeof orrery.GetUserName(), "string");
CheckEqual(typeof orrery.GetClipboardString(), "string");
local before = orrery.timeGetTime();
Sleep(2);
CheckEqual(orrery.timeGetTime() - before >= 2, true);

// SetGlobalUpdateFunction answers its argument.
local f = function() {};
CheckEqual(orrery.SetGlobalUpdateFunction(f), f);
CheckEqual(orrery.SetGlobalUpdateFunction(null), null);

// BindClass replaces the classes under their names.
local oldVector = orrery.Vector3;
orrery.BindClass();
CheckEqual(orrery.Vector3 != null, true);
local v = orrery.Vector3();
v.x = 2;
CheckEqual(v.x, 2.0);

// Without an IME object the IME functions do nothing.
local state = {};
orrery.GetIMEState(state);
CheckEqual(state.len(), 0);
CheckEqual(orrery.IsFinishedIME(), true);

// Tables and CSV are bound with their argument counts.
local message = "";
try { orrery.LoadTable("x"); } catch (error) { message = error; }
CheckEqual(message, "wrong number of parameters");
CheckEqual(orrery.SaveTable("saved.bin", {a = 1}), true);
local loaded = {};
CheckEqual(orrery.LoadTable("saved.bin", loaded), true);
CheckEqual(loaded.a, 1);

// Root functions.
CheckEqual(isActiveWindow, false);
CheckEqual(typeof GetFPS(), "integer");
CheckEqual(typeof GetCount(), "integer");
local list = [];
GetResolution(1280, list);
GetResolution(1280, null);
message = "";
try { GetFPS(1); } catch (error) { message = error; }
CheckEqual(message, "wrong number of parameters");
local t = NewThread(function() { return 3; }, 64);
CheckEqual(t.call(), 3);
