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
// Moves a projection for a back buffer of the given size so that the picture lands in the
// graphics object's picture frame (IGraphics::GetPictureFrame): full screen in a mode larger
// than the picture puts it between black bars, where the layout documents draw too. Unchanged
// when the frame starts at the back buffer's corner, or without graphics.
void PlaceInPictureFrame(ISystem& system, float backWidth, float backHeight, D3DXMATRIX& projection);

}  // namespace Orrery
