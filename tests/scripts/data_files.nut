// Scripts run from the archives, into the table given (null: the root table).
local environment = {};
CheckEqual(orrery.CompileFile("data/test/script.nut", environment), true);
CheckEqual(environment.compiled, 42);
CheckEqual(orrery.CompileFile("data/test/missing.nut", null), false);

// CSV files come from the archives; CreateCSV is LoadCSVtoTable under a second name.
local byTable = {};
local byCreate = {};
CheckEqual(orrery.LoadCSVtoTable("data/test/monsters.csv", byTable), true);
CheckEqual(orrery.CreateCSV("data/test/monsters.csv", byCreate), true);
CheckEqual(byTable.slime.hp, 5);
CheckEqual(byCreate.slime.hp, byTable.slime.hp);
CheckEqual(byCreate.bat.name, byTable.bat.name);
local rows = [];
CheckEqual(orrery.LoadCSVtoArray("data/test/monsters.csv", rows), true);
CheckEqual(rows.len(), 2);
CheckEqual(orrery.LoadCSVtoTable("data/test/missing.csv", {}), false);

// SaveCSV writes a loose file.
CheckEqual(orrery.SaveCSV("saved.csv", {one = [1, 2]}, null), true);

// Table files: loose by default, from the archives on request.
CheckEqual(orrery.SaveTable("table.bin", {answer = 42, list = [1, "two"]}), true);
local loaded = {};
CheckEqual(orrery.LoadTableEx("table.bin", loaded, false), true);
CheckEqual(loaded.answer, 42);
CheckEqual(loaded.list[1], "two");
CheckEqual(orrery.LoadTableEx("table.bin", {}, true), false);
