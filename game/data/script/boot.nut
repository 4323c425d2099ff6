// The demo game's entry point: names the window and ticks.

SetWindowText("Vireo");

ticks <- 0;

orrery.SetGlobalUpdateFunction(function() {
    ::ticks++;
});
