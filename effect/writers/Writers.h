#pragma once

// The vertex writers of the effect runtime (namespace pfx::draw).
//
// How it works: an emitter's vertex pass (runtime/instance) reserves vertex space, fills a
// QuadDrawParams per generator and calls the Quad dispatcher, which picks one of twelve
// writers by orientation mode and alpha family and afterwards records world positions for the
// direction-aligned modes. Every writer is one frame template (QuadFrame.h) over an
// orientation step; everything that depends only on the record (layer count, texture-
// coordinate functions, corner layout) is chosen once per call, so the per-primitive loop has
// no branch on them. Texture coordinates come from the per-mode functions of UvFunctions.h.
// Writers read primitives and records and write only the vertex space they are given: six
// vertices of the node's stride per primitive. They run on the thread that writes the
// instance's vertices and take no lock. Built with -ffp-contract=off; sines and cosines come
// from the effect math in extended precision rounded once.

#include "effect/writers/QuadWriter.h"
#include "effect/writers/UvFunctions.h"
