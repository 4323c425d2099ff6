// A stage begins once and ends once; its properties read null outside it.
local pl = doc.pl;
CheckEqual(pl.staging, true);
CheckEqual(pl.resolutionMs, 16);
CheckEqual(pl.screenWidth, 1280);
local a = doc.a;

// A second BeginStage is refused: the stage and its scripts stay, queued commands are dropped.
pl.DrawLine(0, 50, 90, 50, 0xFFFFFFFF);
CheckEqual(pl.BeginStage(0), -2147467259);
CheckEqual(pl.staging, true);
CheckEqual(doc.a, a);
CheckEqual(Tick(), 0);
CheckEqual(Frame(), 0);
CheckEqual(PixelAt(110, 110), 0xFFFF0000);
for (local y = 48; y <= 52; ++y)
    CheckEqual(PixelAt(40, y), 0xFF000000);

CheckEqual(pl.EndStage(), 0);
CheckEqual(pl.EndStage(), -2147467259);
CheckEqual(pl.staging, false);
foreach (name in ["marginLeft", "marginRight", "marginTop", "marginBottom", "offsetX", "offsetY", "visible",
                  "resolutionMs", "screenWidth", "screenHeight", "stName", "templateLayerID"])
    CheckEqual(pl[name], null);
pl.offsetX = 5.0;
CheckEqual(pl.offsetX, null);
CheckEqual(pl.CreateLayer2D("late", false), null);
CheckEqual(pl.IsActive(), false);
CheckEqual(Tick(), -2147467259);
