// The demo's render function (the render machine runs it every frame): the sky in slot "bg",
// then the scene in slot "main", both alpha blended and without depth. The sky is opaque, so
// blending it gives the same pixels, and with one set of states for both slots the software
// rasteriser does not set its shading up again between them. Mirrored actors turn their quads
// around, so nothing is culled.

function Render() {
    SetAlphaTest(false);
    SetAlphaBlend(true);
    SetZTest(false);
    SetZWrite(false);
    SetCulling(1);
    bg.Execute();
    main.Execute();
}
