#pragma once

// Actors and the world they meet in.
//
// An Actor2DManager (Actor2DManager.h) owns the animation sets and makes every Actor2D
// (Actor2D.h), giving it a controller of the asked kind and putting it into the manager's
// Actor2DGroup (Actor2DGroup.h). The group updates its actors each time a script calls its
// Update, in priority order: the actor's update function, its controller, then its move by
// (vx, vy), clamped by the group's Camera2D and swept through the World2D (Actor2DMovement.cpp).
// Released actors stay in the group until its next refresh.
//
// World2D (World2D.h) is a Bullet collision world used for queries only: no gravity, no rigid
// bodies; actors register the boxes of their second box list in it, sweep their body box
// through it and run contact tests, and scripts cast rays. Filter groups and masks keep their
// 16-bit meaning, sign-extended into Bullet's int fields.
//
// Ownership: the script instance and the group hold an actor; an actor holds its world and its
// controller, its group and manager only weakly (plain pointer cleared by the group, weak
// reference). A controller a script keeps through `anime` outlives its actor without reaching
// it. Actors remember which world build their boxes went into and leave a released or rebuilt
// world alone.
//
// Threads: the game thread only.
//
// Limits: the broadphase covers x and y from -2000 to 12000 and z from -100 to 100, with at most
// 16383 objects; boxes outside these bounds are not found. An actor whose boxes would not fit
// registers none of them and reports a script error, until there is room again.

#include "engine/actor/Actor2D.h"
#include "engine/actor/Actor2DGroup.h"
#include "engine/actor/Actor2DManager.h"
#include "engine/actor/World2D.h"
