#pragma once

#include "host/d3d9/D3DXMath.h"

namespace Orrery {

class ISystem;

// Where cameras hand their matrices: the view-projection to the system's graphics context, the
// view and the projection to its effect manager. Each is skipped when the system has none.
void HandViewProjection(ISystem& system, const D3DXMATRIX& viewProjection);
void HandView(ISystem& system, const D3DXMATRIX& view);
void HandProjection(ISystem& system, const D3DXMATRIX& projection);

// D3DXMatrixScaling and D3DXMatrixTranslation as values.
D3DXMATRIX ScalingMatrix(float x, float y, float z);
D3DXMATRIX TranslationMatrix(float x, float y, float z);

// The logical screen size and the back-buffer size; 1280 x 720 without graphics.
void ScreenSize(ISystem& system, float& width, float& height);
void BackBufferSize(ISystem& system, float& width, float& height);
// Moves a projection onto a back buffer of the given size so that the logical screen's picture
// is centred in it when the back buffer is larger; unchanged otherwise. Full screen in the
// desktop's own mode (the display has no mode of the screen's size) gives such a back buffer,
// with black bars around the picture, and the layout documents draw at the same place.
void CentreOnBackBuffer(ISystem& system, float backWidth, float backHeight, D3DXMATRIX& projection);

}  // namespace Orrery
