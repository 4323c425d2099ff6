CheckEqual(orrery.CreateDirectory("made"), true);
CheckEqual(orrery.CreateDirectory("made"), false);
CheckEqual(orrery.CreateDirectory("missing/parent"), false);
CheckEqual(orrery.CreateDirectory(5), false);

WriteFile("tree/b.txt", "b");
WriteFile("tree/a.dat", "a");
WriteFile("tree/sub/c.txt", "c");
WriteFile("tree/sub/d.bin", "d");
WriteFile("tree/empty/.keep", "");

local all = orrery.EnumFile("tree", null);
local names = [];
foreach (entry in all) names.append(entry.name);
CheckEqual(names.reduce(@(a, b) a + "," + b), "a.dat,b.txt,empty,sub");
CheckEqual(all[0].path, "tree/a.dat");
CheckEqual(all[0].is_directory, false);
CheckEqual(all[0].child, null);
CheckEqual(all[3].is_directory, true);
CheckEqual(all[3].child.len(), 2);
CheckEqual(all[3].child[0].path, "tree/sub/c.txt");

// The filter must match the whole path; directories are always listed.
local filtered = orrery.EnumFile("tree", ".*\\.txt");
names = [];
foreach (entry in filtered) names.append(entry.name);
CheckEqual(names.reduce(@(a, b) a + "," + b), "b.txt,empty,sub");
CheckEqual(filtered[2].child.len(), 1);
CheckEqual(filtered[2].child[0].name, "c.txt");
CheckEqual(filtered[1].child.len(), 0);
CheckEqual(orrery.EnumFile("tree", "b\\.txt").len(), 2);

CheckEqual(orrery.EnumFile("nowhere", null).len(), 0);
CheckEqual(orrery.EnumFile("tree/b.txt", null).len(), 0);
CheckEqual(orrery.EnumFile(1, null).len(), 0);

// A bad pattern is a script error.
local message = "";
try { orrery.EnumFile("tree", "(unclosed"); } catch (error) { message = error; }
CheckEqual(message.find("EnumFile") != null, true);

// A folder named 表 (95 5C in code page 932; the disk holds the name in UTF-8, as this file
// spells it) is a folder of its own, not a name that ends in a separator.
WriteFile("表/能/x.txt", "x");
WriteFile("表/ソ.txt", "s");
local hyou = "\x95\x5c";
local nou = "\x94\x5c";
local so = "\x83\x5c";
local listed = orrery.EnumFile(hyou, null);
CheckEqual(listed.len(), 2);
CheckEqual(listed[0].path, hyou + "/" + so + ".txt");
CheckEqual(listed[1].path, hyou + "/" + nou);
CheckEqual(listed[1].child.len(), 1);
CheckEqual(listed[1].child[0].path, hyou + "/" + nou + "/x.txt");
