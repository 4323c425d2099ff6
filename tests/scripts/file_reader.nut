// A path only inside the archive: the disk open fails, the archive open works.
local reader = orrery.FileReader();
CheckEqual(reader.Open("data/test/archive_only.bin"), false);
CheckEqual(reader.OpenFromPackage("data/test/archive_only.bin"), true);
CheckEqual(reader.ReadInt(), -7);
CheckEqual(reader.ReadFloat(), 2.5);
CheckEqual(reader.ReadBool(), true);
CheckEqual(reader.ReadBool(), false);
CheckEqual(reader.ReadString(), "member");
// At the end: zero results.
CheckEqual(reader.ReadInt(), 0);
CheckEqual(reader.ReadFloat(), 0.0);
CheckEqual(reader.ReadBool(), false);

local lines = orrery.FileReader();
CheckEqual(lines.OpenFromPackage("data/test/lines.txt"), true);
CheckEqual(lines.fgets("\r\n"), "first");
// A line that starts with a delimiter keeps it.
CheckEqual(lines.fgets("\r\n"), "\nsecond;third");

// A loose file opens from the disk, and not through the archive.
WriteFile("loose.bin", "\x05\x00\x00\x00");
local loose = orrery.FileReader();
CheckEqual(loose.Open("loose.bin"), true);
CheckEqual(loose.ReadInt(), 5);
CheckEqual(orrery.FileReader().OpenFromPackage("loose.bin"), false);
