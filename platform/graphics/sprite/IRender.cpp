/*
 * Turns a point into a translation matrix and draws with it through RenderWithTransform.
 */
#include "platform/graphics/sprite/IRender.h"

namespace GX4 {

void IRender::RenderAt(float x, float y, float z)
{
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, x, y, z);
    RenderWithTransform(&translation);
}

}  // namespace GX4
