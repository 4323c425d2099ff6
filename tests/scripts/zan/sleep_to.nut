// SleepTo pauses the document's ticks (not its frames) on the player's clock, with unsigned wrap.
local doc = libzan.LoadZan("data/test/player.zan");
CheckEqual(doc.pl.BeginStage(0), 0);
// The first tick takes the loaded document into the host's active list.
Tick();
function Updates() {
    return "updates" in getroottable() ? ::updates : 0;
}
local before = Updates();
SetClock(1000);
doc.pl.SleepTo(1000);
Tick();
CheckEqual(Updates(), before);
Frame();
CheckEqual(PixelAt(110, 110), 0xFFFF0000);
SetClock(1999);
Tick();
CheckEqual(Updates(), before);
SetClock(2001);
Tick();
CheckEqual(Updates(), before + 1);
// A wake-up past 2^32 wraps below the clock: no pause.
SetClock(0xFFFFFF00);
doc.pl.SleepTo(0x200);
Tick();
CheckEqual(Updates(), before + 2);
