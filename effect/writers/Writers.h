#pragma once

// The vertex writers of the effect runtime (namespace pfx::draw).
//
// How it works: an emitter's vertex pass (runtime/instance) reserves vertex space, fills a
// QuadDrawParams per generator and calls the Quad dispatcher, which picks one of twelve
// writers by orientation mode and alpha family and afterwards records world positions for the
// direction-aligned modes. Every writer is one frame template (QuadFrame.h) over an
// orientation step; everything that depends only on the record (layer count, texture-
// coordinate functions, corner layout) is chosen once per call, so the per-primitive loop has
// no branch on them. The two alpha families differ in colour (premultiplied red, green and blue
// for blend modes 4 and 5) and in geometry (Euler order Z, X, Y; parent scale after the turn;
// centred pivot turned by the parent). Orientation.h holds the pieces that the other kinds'
// writers share: Euler order by family, facing a point, alignment with the movement and the
// turn toward the eye. ParticleWriter.h holds the Particle's camera-facing corner axes.
// ModelWriter.h writes one world matrix, colour, texture offset and time per model instance.
// StripeWriter.h turns each stripe's points into vertex pairs across the ribbon (the emitter's
// pass frames each stripe with copies of its end vertices); WorldPosition.h holds the world
// position and its record between passes that Quad, Model and Stripe dispatchers share.
// SimpleParticleWriter.h writes one 20-byte point vertex per primitive (no texture
// coordinates, no roll); its two members differ only in the colour bytes.
// Texture coordinates come from the per-mode functions of UvFunctions.h.
// Writers read primitives and records and write only the vertex space they are given: six
// vertices of the node's stride per primitive (a point: 20 bytes). They run on the thread
// that writes the instance's vertices and take no lock. Built with -ffp-contract=off; sines
// and cosines come from the effect math in extended precision rounded once.

#include "effect/writers/ModelWriter.h"
#include "effect/writers/Orientation.h"
#include "effect/writers/ParticleWriter.h"
#include "effect/writers/QuadWriter.h"
#include "effect/writers/SimpleParticleWriter.h"
#include "effect/writers/StripeWriter.h"
#include "effect/writers/UvFunctions.h"
#include "effect/writers/WorldPosition.h"
