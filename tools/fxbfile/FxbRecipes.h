#pragma once

// Named effect binaries for tests, the fuzz corpus and scripts: valid ones, each of which
// gives an instance (with the effects it names, themselves recipes), and a hostile set that a
// reader must refuse (by the container's rules, or because no instance can be built of it).

#include <string>
#include <vector>

#include "tools/fxbfile/FxbWriter.h"

namespace Fixture::Fxb {

struct Recipe {
    std::string name;
    bool valid;
    std::vector<std::uint8_t> (*make)();
};

const std::vector<Recipe>& Recipes();
// Empty when no recipe has the name.
std::vector<std::uint8_t> MakeRecipe(const std::string& name);

// A Quad emitter with a draw order, living `life` frames.
Node QuadEmitter(float drawOrder, std::int32_t life = 10);
// One endless Quad emitter under the root, 100 quads a step living 60 steps each, run
// warmUpSteps steps when an instance is built: a build that takes a while.
File LongWarmUp(std::int32_t warmUpSteps);
// One group holding one Quad that emits one quad living 10 frames; texture "spark", end
// frame 30.
File OneQuad();
// One white Quad (texture "white", straight alpha) moving along +x by 0.1 a frame from the
// effect's origin, half size 0.25, animated through a two-frame table; fixed seeds.
File MovingQuad();
// A Particle emitter (texture "white", layout flags 4) emitting two bursts of three rolling,
// moving particles with colour and alpha curves, two texture layers and a collision child;
// with the flag: premultiplied alpha, blend mode 4, the lit vertex format and depth sorting.
File Particles(bool premultipliedAndSorted);

// One green quad (texture "white", straight alpha), half size 0.25 at the effect's origin,
// living 60 frames: the effect the "nested" recipe names as "child".
File GreenQuad();
// A nested-effect node (counted: its emitters draw) naming the registered effect.
Node NestedEffect(const std::u16string& effectName);

// One Model emitter drawing the model "quad" once: scale 10 at (100, 60, 0), colour
// (1, 0.5, 0.25, 1), living 10 steps, its texture scrolling by 0.125 a step; modes 3 and 4
// move and turn it.
File ModelQuad(std::int32_t orientationMode);

// One white ribbon (stripe mode 0, half width 10): a point a step born at (640, 300, -100),
// each moving down the screen by 4 a step and living 30 steps; straight alpha, fixed seed.
File StripeRibbon();
// Three white points (texture "white", straight alpha, point size 0.01) born one a step at
// (0, 0, 0.5) and moving by (0.1, 0.05, 0) a step; fixed seeds. After three steps they lie at
// (0.2, 0.1, 0.5), (0.1, 0.05, 0.5) and (0, 0, 0.5), oldest first.
File SimpleParticles();

// A MassParticle cloud of 256 particles (16 x 16 at density 1) around (x, y, z), spread by
// spread in x and y, white, size 0.25, every particle alive from the first draw for 600 frames.
Node MassParticleCloud(float x, float y, float z, float spread);
// The cloud under the root (generators 1) or under a group that spawns that many slots at once.
File MassParticles(std::int32_t generators);

}  // namespace Fixture::Fxb
