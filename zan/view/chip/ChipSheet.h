#pragma once

// Chip sheets: tile sets described by a chip file ("2DMC", only ever read here).
//
//   ChipResource   the document resource naming the file; reads it when the document gets its
//                  base folder, loads the sheet textures tile maps ask for
//   ChipData       the table of one file: chips by id, texture descriptors, enable bits
//   ChipInfo       one chip record (the file's 56 bytes, read field by field) with its attached
//                  object owned beside it
//
// Limits: counts, record sizes, skips and attachment ends are bounded by the bytes of the file;
// a bad file fails the load and the resource keeps its previous table. Threads: the game thread.

#include "zan/view/chip/ChipResource.h"
