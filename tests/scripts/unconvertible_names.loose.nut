// A name holding bytes that are no character names no file: it never reaches the file that
// spells those bytes as '?', for reading, listing or writing.
WriteFile("L/?/x.csv", "q");
WriteFile("L/x.csv?", "q");
WriteFile("L/a?b.csv", "q");
WriteFile("L/?x.csv", "q");

foreach (name in ["L/\x80/x.csv", "L/\xa0/x.csv", "L/\x95/x.csv", "L/\xfd/x.csv", "L/x.csv\x95",
                  "L/x.csv\x80", "L/a\x80" + "b.csv", "L/a\x85\x40" + "b.csv"]) {
    CheckEqual(orrery.FileReader().Open(name), false);
    CheckEqual(libzan.GetFileSize(name), null);
}
CheckEqual(libzan.FindFirstFile("L/\x80/*.csv"), null);
CheckEqual(libzan.FindFirstFile("L\\\x80\\*.csv"), null);

// The same names given with '?' still open their files.
CheckEqual(orrery.FileReader().Open("L/?/x.csv"), true);
CheckEqual(libzan.GetFileSize("L/a?b.csv"), 1);
CheckEqual(libzan.FindFirstFile("L/?/*.csv") != null, true);

// A writer fails instead of making a file with '?' in its name.
local table = libzan.CSV();
table.Set(0, 0, "a");
CheckEqual(table.Save("L/new\x80.csv"), false);
CheckEqual(libzan.GetFileSize("L/new?.csv"), null);
CheckEqual(table.Save("L/new.csv"), true);
