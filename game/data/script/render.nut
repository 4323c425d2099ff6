// The render function of the demo (the render machine runs it every frame): the sky in slot
// "bg", then the scene in slot "main", both drawn with alpha blending and without depth. Mirrored
// actors turn their quads around, so nothing is culled.

function Render() {
    SetAlphaTest(false);
    SetAlphaBlend(true);
    SetZTest(false);
    SetZWrite(false);
    SetCulling(1);
    bg.Execute();
    main.Execute();
}
