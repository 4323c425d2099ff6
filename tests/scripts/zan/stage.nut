// A stage begins once and ends once; its properties read null outside it.
local doc = libzan.LoadZan("data/test/player.zan");
CheckEqual(doc.pl.BeginStage(0), 0);
// The first tick takes the loaded document into the host's active list.
Tick();
local pl = doc.pl;
CheckEqual(pl.staging, true);
CheckEqual(pl.resolutionMs, 16);
CheckEqual(pl.screenWidth, 1280);
local a = doc.a;
local child = doc.parent.child;

// A second BeginStage is refused: the stage and its scripts stay, queued commands are dropped.
pl.DrawLine(0, 50, 90, 50, 0xFFFFFFFF);
CheckEqual(pl.BeginStage(0), -2147467259);
CheckEqual(pl.staging, true);
CheckEqual(doc.a, a);
function Updates() {
    return "updates" in getroottable() ? ::updates : 0;
}
local before = Updates();
Tick();
CheckEqual(Updates(), before + 1);
Frame();
CheckEqual(PixelAt(110, 110), 0xFFFF0000);
for (local y = 48; y <= 52; ++y)
    CheckEqual(PixelAt(40, y), 0xFF000000);

// A layer of another document has no order in this one.
local other = libzan.LoadZan("data/test/player.zan");
CheckEqual(other.pl.BeginStage(0), 0);
CheckEqual(pl.GetLayerOrder(a), 0);
CheckEqual(pl.GetLayerOrder(child), 3);
CheckEqual(pl.GetLayerOrder(other.a), -1);
CheckEqual(other.pl.EndStage(), 0);

CheckEqual(pl.EndStage(), 0);
CheckEqual(pl.EndStage(), -2147467259);
CheckEqual(pl.staging, false);
foreach (name in ["marginLeft", "marginRight", "marginTop", "marginBottom", "offsetX", "offsetY", "visible",
                  "resolutionMs", "screenWidth", "screenHeight", "stName", "templateLayerID"])
    CheckEqual(pl[name], null);
pl.offsetX = 5.0;
CheckEqual(pl.offsetX, null);
CheckEqual(pl.CreateLayer2D("late", false), null);
CheckEqual(pl.GetLayerOrder(a), 0);
CheckEqual(pl.GetLayerOrder(child), 0);
CheckEqual(pl.IsActive(), false);
// Its script is no longer run, and nothing of it is drawn.
before = Updates();
Tick();
CheckEqual(Updates(), before);
Frame();
CheckEqual(PixelAt(110, 110), 0xFF000000);
