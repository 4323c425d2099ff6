// Menu events go to the focused document and reach its focused layer; OK calls the layer's
// "GetEnvTable".
local doc = libzan.LoadZan("data/test/player.zan");
CheckEqual(doc.pl.BeginStage(0), 0);
// The first tick takes the loaded document into the host's active list.
Tick();
libzan.OnOK();
CheckEqual("ok" in getroottable(), false);
libzan.SetFocus(doc);
CheckEqual(libzan.focus, doc);
libzan.OnOK();
CheckEqual("ok" in getroottable(), false);
doc.cursor.SetFocus();
libzan.OnOK();
CheckEqual(::ok, 1);
CheckEqual("cancel" in getroottable(), false);
libzan.OnCancel();
CheckEqual(::cancel, 1);
Raises(@() doc.cursor.SetFocus(1), "Invalid arguments.");
Raises(@() libzan.SetFocus(), "Invalid arguments.");
