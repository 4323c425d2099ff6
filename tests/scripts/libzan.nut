// The libzan table's utility functions and the CSV class.

// The table.
foreach (n in ["CreateEnv", "Update", "LoadZan", "ClearZan", "CaptureZan", "SetFocus", "OnNextItem",
               "OnPrevItem", "OnOK", "OnCancel", "OnNextPage", "OnPrevPage", "LoadPlugin", "ClearPlugin",
               "SetDefaultFontName", "LoadFont", "EnableSuspend", "StrSplit", "StrLen", "StrBytes",
               "IsValidFileName", "StrTrim", "Echo", "SetLogLevel", "Crit", "Error", "Warn", "Info",
               "Notice", "Trace", "FindFirstFile", "FindNextFile", "FindClose", "GetFindFileName",
               "GetFileAttributes", "CreateDirectory", "DeleteFile", "GetFileSize", "GetYear", "GetMonth",
               "GetDay", "GetHour", "GetMinute", "GetSecond", "timeGetTime", "Sleep", "GetAsyncKeyState",
               "GetUserName", "ExitApp", "CloseAppWindow", "MessageBox"])
    CheckEqual(typeof libzan[n], "function");
CheckEqual(typeof libzan.CSV, "class");
CheckEqual(libzan.focus, null);
// A function taken out of the table still finds its host.
local trace = libzan.Trace;
trace("not printed at level 5");

// Strings over two-byte characters: hyou, so, a.
local three = "\x95\x5c\x83\x5c\x82\xa0";
CheckEqual(libzan.StrLen(three), 3);
CheckEqual(libzan.StrBytes(three), 6);
CheckEqual(libzan.StrSplit(three, 1, 1), "\x83\x5c");
CheckEqual(libzan.StrSplit(three, 1, 10), "\x83\x5c\x82\xa0");
CheckEqual(libzan.StrSplit(three, 3, 5), "");
CheckEqual(libzan.StrSplit(three, 0, 0), "");
// A lone lead byte at the end is a character of its own.
CheckEqual(libzan.StrLen("a\x82"), 2);
CheckEqual(libzan.StrSplit("a\x82", 1, 1), "\x82");
CheckEqual(libzan.IsValidFileName("a:b"), false);
CheckEqual(libzan.IsValidFileName("a\tb"), false);
CheckEqual(libzan.IsValidFileName(""), true);
CheckEqual(libzan.IsValidFileName(three), true);
CheckEqual(libzan.IsValidFileName("\xb1"), false);
CheckEqual(libzan.StrTrim(" \t a b \r\n"), "a b");
CheckEqual(libzan.StrTrim(" \t\r\n"), "");
CheckEqual(libzan.StrTrim(three + " "), three);
Raises(function() { libzan.StrLen(); }, "Invalid arguments.");
Raises(function() { libzan.StrSplit("a", 1); }, "Invalid arguments.");
Raises(function() { libzan.StrTrim("a", "b"); }, "Invalid arguments.");

// Log levels: Trace is below the default level and takes anything; the level clamps to -1..6.
libzan.Trace(1, 2, 3);
libzan.SetLogLevel(100);
libzan.Trace("trace at level 6\n");
Raises(function() { libzan.Trace(); }, "Invalid arguments.");
libzan.SetLogLevel(-5);
libzan.Crit();
libzan.SetLogLevel(5);
Raises(function() { libzan.SetLogLevel(); }, "Invalid arguments.");
libzan.Echo("echo\n");
libzan.Echo("echo in colour 13\n", 13);
libzan.Echo("echo with index 14 uncoloured\n", 14);
Raises(function() { libzan.Echo(); }, "Invalid arguments.");
Raises(function() { libzan.Echo("a", 1, 2); }, "Invalid arguments.");

// Find handles count from 1 and are never reused.
WriteFile("find/a.TXT", "a");
WriteFile("find/b", "bb");
local first = libzan.FindFirstFile("find\\*.*");
CheckEqual(first, 1);
local names = [libzan.GetFindFileName(first)];
while (libzan.FindNextFile(first))
    names.append(libzan.GetFindFileName(first));
CheckEqual(names.reduce(@(a, b) a + "," + b), ".,..,a.TXT,b");
local second = libzan.FindFirstFile("find\\*.txt");
CheckEqual(second, 2);
CheckEqual(libzan.GetFindFileName(second), "a.TXT");
CheckEqual(libzan.FindClose(first), true);
CheckEqual(libzan.FindClose(first), false);
CheckEqual(libzan.FindNextFile(first), false);
CheckEqual(libzan.GetFindFileName(first), null);
CheckEqual(libzan.FindFirstFile("find\\*.zzz"), null);
CheckEqual(libzan.FindFirstFile("find\\b"), 3);
// A file named 表 (95 5C in code page 932; UTF-8 on the disk, as this file spells it) is a name
// of its own, not a folder and an empty pattern.
WriteFile("find/表", "h");
local hyou = "\x95\x5c";
local found = libzan.FindFirstFile("find\\" + hyou);
CheckEqual(found, 4);
CheckEqual(libzan.GetFindFileName(found), hyou);
Raises(function() { libzan.FindFirstFile(); }, "Invalid arguments.");

// Attributes, folders, deletion in both modes, sizes (a member of the archive too).
CheckEqual(libzan.GetFileAttributes("find"), 0x10);
CheckEqual(libzan.GetFileAttributes("find\\b"), 0x20);
CheckEqual(libzan.GetFileAttributes("nothing"), -1);
CheckEqual(libzan.CreateDirectory("made"), 1);
CheckEqual(libzan.CreateDirectory("made"), 0);
WriteFile("gone.txt", "x");
CheckEqual(libzan.DeleteFile("gone.txt", false), 1);
CheckEqual(libzan.GetFileAttributes("gone.txt"), -1);
WriteFile("recycled.txt", "y");
CheckEqual(libzan.DeleteFile("recycled.txt"), 1);
CheckEqual(libzan.GetFileAttributes("recycled.txt"), -1);
CheckEqual(libzan.GetFileAttributes("xdg-data/Trash/files/recycled.txt"), 0x20);
CheckEqual(libzan.GetFileAttributes("xdg-data/Trash/info/recycled.txt.trashinfo"), 0x20);
CheckEqual(libzan.DeleteFile("nothing", false), 0);
CheckEqual(libzan.DeleteFile("nothing", true), 0);
// With archives the library reads only archive members.
CheckEqual(libzan.GetFileSize("find/b"), null);
CheckEqual(libzan.GetFileSize("data/test/lines.txt"), 20);
CheckEqual(libzan.GetFileSize("nothing"), null);
Raises(function() { libzan.DeleteFile(); }, "Invalid arguments.");

// Fonts.
Raises(function() { libzan.LoadFont("nothing.ttf"); }, "Can't open file [nothing.ttf]");
Raises(function() { libzan.LoadFont("data/test/lines.txt"); }, "Can't load font file [data/test/lines.txt]");
libzan.SetDefaultFontName("DejaVu Sans");
Raises(function() { libzan.LoadFont(); }, "Invalid arguments.");

// Time, keys, user.
CheckEqual(libzan.GetYear() >= 2024, true);
CheckEqual(libzan.GetMonth() >= 1 && libzan.GetMonth() <= 12, true);
CheckEqual(typeof libzan.timeGetTime(), "integer");
local before = libzan.timeGetTime();
libzan.Sleep(-1);
libzan.Sleep("long");
CheckEqual(libzan.timeGetTime() - before < 1000, true);
CheckEqual(libzan.GetAsyncKeyState(0x41), 0);
CheckEqual(typeof libzan.GetUserName(), "string");

// Argument rules: functions that ignore their arguments take any number; a string argument that
// is not a string reads as "", a number that is not one keeps its default (floats truncate).
CheckEqual(libzan.GetYear(1, "x") >= 2024, true);
CheckEqual(typeof libzan.timeGetTime(null), "integer");
CheckEqual(typeof libzan.GetUserName(3), "string");
CheckEqual(libzan.StrLen(5), 0);
CheckEqual(libzan.StrBytes(null), 0);
CheckEqual(libzan.StrSplit("abc", 1.9, 2.5), "bc");
CheckEqual(libzan.StrSplit("abc", "x", 2), "ab");
CheckEqual(libzan.StrSplit("abc", 1, "x"), "");
CheckEqual(libzan.FindNextFile("x"), false);
CheckEqual(libzan.GetFindFileName(1.5), null);
libzan.Echo("echo with a colour that is no number\n", "red");
Raises(function() { libzan.CloseAppWindow(); }, "Invalid arguments.");
Raises(function() { libzan.MessageBox("a", "b"); }, "Invalid arguments.");
Raises(function() { libzan.GetFileSize(); }, "Invalid arguments.");
Raises(function() { libzan.Sleep(1, 2); }, "Invalid arguments.");

// CSV.
local csv = libzan.CSV(1, "ignored");
CheckEqual(csv.GetRowCount(), 0);
CheckEqual(csv.Get(0, 0), "");
CheckEqual(csv.Set(3, 2, 42), true);
CheckEqual(csv.Get(3, 2), "42");
CheckEqual(csv.GetRowCount(), 3);
CheckEqual(csv.GetColumnCount(), 4);
CheckEqual(csv.Set(0, 0, "\"a\"\"b\""), true);
CheckEqual(csv.Get(0, 0), "a\"b");
CheckEqual(csv.Set(-1, 0, "x"), false);
CheckEqual(csv.Delete(3, 2), true);
CheckEqual(csv.GetColumnCount(), 1);
local back = libzan.CSV();
CheckEqual(back.Load("data/test/monsters.csv"), true);
CheckEqual(back.Get(1, 2), "Slime");
CheckEqual(back.GetRowCount(), 4);
CheckEqual(back.Load("nothing.csv"), false);
CheckEqual(back.GetRowCount(), 0);
Raises(function() { csv.Get(0); }, "wrong number of parameters");
Raises(function() { csv.Save(); }, "wrong number of parameters");
Raises(function() { libzan.CSV.GetRowCount(); }, "this function isn't static");
