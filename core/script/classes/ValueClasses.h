#pragma once

#include "core/script/bind/Table.h"

namespace Orrery {

// The script value classes, each stored in table under its name (an earlier class of that name
// is replaced): Vector3 (D3DXVECTOR3), IndexVector3, D3DMatrix (D3DMATRIX), Matrix (D3DXMATRIX),
// Rect and FileReader (SqFileReader).
void RegisterVector3Classes(Sqrat::Table& table);
void RegisterMatrixClasses(Sqrat::Table& table);
void RegisterRectClass(Sqrat::Table& table);
void RegisterFileReaderClass(Sqrat::Table& table);

// All of them, in that order.
void RegisterValueClasses(Sqrat::Table& table);

}  // namespace Orrery
