#pragma once

// The script record of a text layout: the font record, then the opacity and the blend mode.
// Its 284 bytes (padding zero) are what the glyph cache keys on.

#include "zan/view/text/FontFormatInfo.h"

namespace Zan {

struct StringLayoutProperty : FontFormatInfo {
    float alpha = 1.0f;
    int blend = 1;
};

static_assert(sizeof(StringLayoutProperty) == 284, "the record has no hidden padding");

}  // namespace Zan
