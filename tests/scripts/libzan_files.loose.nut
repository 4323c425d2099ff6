// The libzan functions that read files, run without archives: every file is a loose file.

WriteFile("data/b.bin", "bb");
CheckEqual(libzan.GetFileSize("data/b.bin"), 2);
CheckEqual(libzan.GetFileSize("data\\b.bin"), 2);
CheckEqual(libzan.GetFileSize("nothing"), null);

// Fonts: a file that holds no font, then a font the system has installed.
WriteFile("bad.ttf", "no font in here");
Raises(function() { libzan.LoadFont("bad.ttf"); }, "Can't load font file [bad.ttf]");
Raises(function() { libzan.LoadFont("nothing.ttf"); }, "Can't open file [nothing.ttf]");
libzan.LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// CSV: a saved table loads back into the same cells, padded to the column count.
local csv = libzan.CSV();
csv.Set(0, 0, "a");
csv.Set(2, 1, "line\nfeed");
csv.Set(1, 1, "quote\"d");
CheckEqual(csv.Save("saved.csv"), true);
local back = libzan.CSV();
CheckEqual(back.Load("saved.csv"), true);
CheckEqual(back.GetRowCount(), 2);
CheckEqual(back.GetColumnCount(), 3);
CheckEqual(back.Get(2, 0), "");
CheckEqual(back.Get(1, 1), "quote\"d");
CheckEqual(back.Get(2, 1), "line\nfeed");
CheckEqual(back.Load("nothing.csv"), false);
CheckEqual(back.GetRowCount(), 0);
// A folder that does not exist cannot take the file.
CheckEqual(csv.Save("no/such/folder.csv"), false);
