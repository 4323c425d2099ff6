// The demo game's entry point: names the window, ticks, and ends on Escape or when the window
// is closed.

SetWindowText("Vireo");
libzan.Notice("Vireo demo: booted.\n");

ticks <- 0;

const kEscapeKey = 1;

orrery.SetGlobalUpdateFunction(function() {
    ::ticks++;
    if (orrery.IsKeyDown(kEscapeKey))
        ExitGame();
});
