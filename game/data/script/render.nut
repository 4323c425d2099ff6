// The demo's render function (the render machine runs it every frame): the sky in slot "bg",
// then the scene in slot "main", both without depth. The sky is opaque and drawn without
// blending, which the software rasteriser fills faster; the scene over it is alpha blended.
// Mirrored actors turn their quads around, so nothing is culled.

function Render() {
    SetAlphaTest(false);
    SetZTest(false);
    SetZWrite(false);
    SetCulling(1);
    SetAlphaBlend(false);
    bg.Execute();
    SetAlphaBlend(true);
    main.Execute();
}
