// Menu events reach the focused layer; OK calls its "GetEnvTable".
CheckEqual(Ok(), 1);
CheckEqual("ok" in getroottable(), false);
doc.cursor.SetFocus();
CheckEqual(Ok(), 0);
CheckEqual(::ok, 1);
CheckEqual(Cancel(), 0);
CheckEqual(::cancel, 1);
Raises(@() doc.cursor.SetFocus(1), "Invalid arguments.");
