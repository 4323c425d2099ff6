#pragma once

// Actors and the world they meet in.
//
// World2D (World2D.h) is a Bullet collision world used for queries only: no gravity, no rigid
// bodies; actors register the boxes of their second box list in it, sweep their body box
// through it and run contact tests, and scripts cast rays. Filter groups and masks keep their
// 16-bit meaning, sign-extended into Bullet's int fields.
//
// Threads: the game thread only.
//
// Limits: the broadphase covers x and y from -2000 to 12000 and z from -100 to 100, with at most
// 16384 objects; boxes outside these bounds are not found.

#include "engine/actor/World2D.h"
