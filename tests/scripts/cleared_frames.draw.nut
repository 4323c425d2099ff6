// The engine harness: ticks reach the global update function and frames are cleared and read back.
ticks <- 0;
orrery.SetGlobalUpdateFunction(function() { ::ticks += 1; });
Tick(10);
CheckEqual(ticks, 10);

SetClearColor(0xFF336699);
Frame();
CheckEqual(PixelAt(0, 0), 0xFF336699);
CheckEqual(PixelAt(40, 30), 0xFF336699);
SetClearColor(0xFF000000);
Frame(2);
CheckEqual(PixelAt(40, 30), 0xFF000000);
