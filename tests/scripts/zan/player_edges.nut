// The player's script methods at their edges: blits, blit orders, created and deleted layers,
// resources, pixel shaders, suspend and resume.
local doc = libzan.LoadZan("data/test/player.zan");
CheckEqual(doc.pl.BeginStage(0), 0);
// The first tick takes the loaded document into the host's active list.
Tick();
local pl = doc.pl;
const E_FAIL = -2147467259;
const RED = 0xFFFF0000;
const BLUE = 0xFF0000FF;
const BLACK = 0xFF000000;

// Argument checks and their texts.
Raises(@() pl.BitBlt(0, 0, 1, 1, doc.resource.image, 0, 0, 0), "Invalid arguments.");
Raises(@() pl.BitBltPS(0, 0, 1, 1, doc.resource.image, 0, 0), "Invalid arguments.");
Raises(@() pl.StretchBlt(0, 0, 1, 1, doc.resource.image, 0, 0, 1), "Invalid arguments.");
Raises(@() pl.BitBlt(0, 0, 1, 1, 7, 0, 0, 0, 1.0), "Faild to BitBlt. Invalid args.");
Raises(@() pl.CreateResource(), "Faild to create resource. Invalid arguments.");

// A layout class is no resource; a picture that does not load leaves nothing behind.
local resources = doc.resource.len();
CheckEqual(pl.CreateResource("SpriteLayout"), null);
CheckEqual(pl.CreateResource2D("no/such/picture.png"), null);
CheckEqual(doc.resource.len(), resources);

// Blits: order -1 below the layers (alpha 2.5 draws as 1.0), order 0 above.
CheckEqual(pl.SetBltOrder(-1), 0);
pl.BitBlt(90, 90, 20, 20, doc.resource.blue, 0, 0, 0, 2.5);
CheckEqual(pl.SetBltOrder(0), -1);
pl.BitBlt(115, 115, 20, 20, doc.resource.blue, 0, 0, 0, 1.0);
Tick();
Frame();
CheckEqual(PixelAt(95, 95), BLUE);
CheckEqual(PixelAt(105, 105), RED);
CheckEqual(PixelAt(118, 118), BLUE);

// A layer created in front is drawn above all others.
local front = pl.CreateLayer2D("front", true);
CheckEqual(front.AssociateResource(doc.resource.blue), 0);
CheckEqual(pl.GetLayerOrder(front), 0);
CheckEqual(pl.GetLayerOrder(doc.a), 1);
Tick();
front.x = 100;
front.y = 100;
Tick();
Frame();
CheckEqual(PixelAt(105, 105), BLUE);

// Deleting a parent takes its child along at once.
CheckEqual(PixelAt(5, 305), RED);
CheckEqual(PixelAt(55, 305), RED);
pl.DeleteLayer(doc.parent);
Frame();
CheckEqual(PixelAt(5, 305), BLACK);
CheckEqual(PixelAt(55, 305), BLACK);

// Pixel shaders: indices are kept, a released index is refused the second time.
local green = "ps_2_0\ndef c0, 0, 1, 0, 1\nmov oC0, c0\n";
CheckEqual(pl.CreatePixelShader(green), 0);
CheckEqual(pl.CreatePixelShader(green), 1);
CheckEqual(pl.ReleasePixelShader(0), 0);
CheckEqual(pl.CreatePixelShader(green), 2);
CheckEqual(pl.ReleasePixelShader(0), E_FAIL);
CheckEqual(pl.SetCurrentPixelShader(1), -1);
CheckEqual(pl.SetCurrentPixelShader(5), E_FAIL);
CheckEqual(pl.SetCurrentPixelShader(-1), 1);
CheckEqual(pl.CreatePixelShader("not a shader"), -1);

// Suspended documents are not drawn, and their queued commands are dropped; after Resume they
// draw again from the next frame; lines show what is drawn.
function Lit(y) {
    local lit = 0;
    for (local row = y - 2; row <= y + 2; ++row)
        lit += PixelAt(100, row) == 0xFFFFFFFF ? 1 : 0;
    return lit;
}
pl.DrawLine(0, 600, 200, 600, 0xFFFFFFFF);
pl.Suspend();
CheckEqual(pl.IsActive(), false);
Tick();
Frame();
CheckEqual(Lit(600), 0);
pl.Resume();
CheckEqual(pl.IsActive(), true);
Tick();
Frame();
CheckEqual(Lit(600), 0);
pl.DrawLine(0, 650, 200, 650, 0xFFFFFFFF);
Tick();
Frame();
CheckEqual(Lit(650), 1);
