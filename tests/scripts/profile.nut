WriteFile("game.ini",
    "; settings\r\n" +
    "[Screen]\r\n" +
    "  Width = 1280  \r\n" +
    "height=0x2D0\r\n" +
    "negative=-5\r\n" +
    "words=12abc\r\n" +
    "empty=\r\n" +
    "title=\"  Quoted Title  \"\r\n" +
    "[screen]\r\n" +
    "width=640\r\n" +
    "[Sound]\n" +
    "volume=80\n");

local GetInt = orrery.GetPrivateProfileInt;
local GetString = orrery.GetPrivateProfileString;
// Sections and keys match without regard to case; the first section of a name wins.
CheckEqual(GetInt("screen", "WIDTH", 1, "game.ini"), 1280);
CheckEqual(GetInt("Screen", "height", 1, "game.ini"), 720);
CheckEqual(GetInt("Screen", "negative", 1, "game.ini"), -5);
CheckEqual(GetInt("Screen", "words", 1, "game.ini"), 12);
CheckEqual(GetInt("Screen", "empty", 33, "game.ini"), 33);
CheckEqual(GetInt("Screen", "missing", 33, "game.ini"), 33);
CheckEqual(GetInt("Sound", "volume", 0, "game.ini"), 80);
CheckEqual(GetInt("Screen", "title", 9, "game.ini"), 0);
CheckEqual(GetInt("Nothing", "width", 9, "game.ini"), 9);
CheckEqual(GetInt("Screen", "width", 9, "missing.ini"), 9);
// Arguments that are not strings give the default.
CheckEqual(GetInt("Screen", 1, 9, "game.ini"), 9);

CheckEqual(GetString("Screen", "width", "", "game.ini"), "1280");
CheckEqual(GetString("Screen", "title", "", "game.ini"), "  Quoted Title  ");
CheckEqual(GetString("Screen", "missing", "fallback  ", "game.ini"), "fallback");
// A default that is not a string is the empty string.
CheckEqual(GetString("Screen", "missing", 5, "game.ini"), "");
CheckEqual(GetString(null, "width", "d", "game.ini"), "d");

// Values are cut to 255 bytes.
local long = "";
for (local i = 0; i < 300; ++i) long += "x";
WriteFile("long.ini", "[a]\nb=" + long + "\n");
CheckEqual(GetString("a", "b", "", "long.ini").len(), 255);

// The file is always the current folder, a backslash and the name, even for an absolute name.
WriteFile("sub/deep.ini", "[s]\nk=3\n");
CheckEqual(GetInt("s", "k", 0, "sub\\deep.ini"), 3);
CheckEqual(GetInt("s", "k", 0, ScratchFolder() + "/sub/deep.ini"), 0);
WriteFile("." + ScratchFolder() + "/abs.ini", "[s]\nk=4\n");
CheckEqual(GetInt("s", "k", 0, ScratchFolder() + "/abs.ini"), 4);
