#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/KeyFrameBox.h"

namespace GX4 {
struct Palette;
}

namespace Orrery {

class AnimationFileInput;
class AnimationSetData;
struct AnimationResources;

// The oldest file version read; 12 and later type their texture entries.
inline constexpr int kFirstAnimationFileVersion = 10;
inline constexpr int kTypedTexturesVersion = 12;
// Composed paths must stay below this length.
inline constexpr std::size_t kMaxAnimationPathBytes = 260;

// Reads the animation data file at path (an archive member when the run has a package file
// system, else the disk file) into a scratch set and merges it into set when the whole file read
// cleanly; otherwise false and set unchanged. palettePath may be null. Any thread; set must not
// be used elsewhere meanwhile.
bool LoadAnimationFile(AnimationSetData& set, const std::string& path, const char* palettePath,
                       const AnimationResources& resources);

// Loads the palette at path (a packed palette, an 8-bit BMP or a PNG) for a set's pictures,
// which draw from its 16-bit table. A palette that does not load is said on standard error and
// gives false: the pictures then keep their own colours. Any thread.
bool LoadSetPalette(const char* path, GX4::Palette& palette);

// One box list: count, then per box the rectangle and its angle in degrees.
void ReadKeyFrameBoxes(std::vector<KeyFrameBox>& boxes, AnimationFileInput& input);

// The directory part of a data file's path (before its last separator), empty without one.
std::string DataDirectory(const std::string& path);
// directory "/" name (name alone when directory is empty) into path. False when the result
// would reach kMaxAnimationPathBytes (the file is then refused); path is left empty when, on
// disk, name is absolute or has a ".." component (that name alone is refused).
bool ComposeDataPath(const std::string& directory, const std::string& name, std::string& path);

}  // namespace Orrery
