#pragma once

#include "tests/fuzz/seeds/SeedFolder.h"

namespace Seeds {

// Replays that reach each refusal of the replay reader, for replay_file: a whole replay cut
// inside each field, damaged claims and streams, entries claiming more than a replay holds.
void ReplayEntryRefusalSeeds(SeedFolder& folder);
// Whole replays for replay_header's header-only reading: blocks that fill or are refused, and
// the refusals of the file's own header.
void ReplayFileHeaderSeeds(SeedFolder& folder);

}  // namespace Seeds
