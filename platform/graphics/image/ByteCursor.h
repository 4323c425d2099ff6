#pragma once

// The cursor moved to core/files, below every layer that reads bytes; this name stays only
// until no branch in flight includes it.
#include "core/files/ByteCursor.h"
