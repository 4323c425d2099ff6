#pragma once

#include <memory>

#include "zan/core/gx/zan_gx_common4.h"
#include "zan/core/sprite/Sprite.h"

namespace Zan {

class Resource;

// One blit or one line queued by a script of a player or of a layer.
struct RenderCommand {
    enum Kind : int { kBlit = 0, kLine = 1 };

    int kind = kBlit;
    int blendMode = 0;
    float alpha = 1.0f;
    // Destination of a blit, first point of a line.
    float x = 0.0f;
    float y = 0.0f;
    int sourceX = 0;
    int sourceY = 0;
    // A blit's source size; a line's second point.
    int sourceWidth = 0;
    int sourceHeight = 0;
    float x2 = 0.0f;
    float y2 = 0.0f;
    int destinationWidth = 0;
    int destinationHeight = 0;
    // A blit's pixel shader index (-1 none); a line's colour.
    int shader = -1;
    D3DCOLOR color = 0;
    TextureHandle texture;
    std::weak_ptr<Resource> resource;
    int order = 0;
};

// A command and the sprite prepared from it for this frame.
struct RenderEntry {
    RenderCommand command;
    Sprite sprite;
};

// Sets an entry's sprite up from its blit command: source rectangle, scale to the destination
// size (1 for a 0-wide or 0-high source), white with the command's alpha byte; placed at the
// origin. Lines need no sprite.
void PrepareEntrySprite(RenderEntry& entry);

// A blit command of kind 0 with alpha clamped to [0, 1] (NaN as 0); texture, resource and
// order are the queue's to set.
RenderCommand MakeBlit(int x, int y, int destinationWidth, int destinationHeight, int sourceX, int sourceY,
                       int sourceWidth, int sourceHeight, int blendMode, float alpha, int shader);

// alpha x 255 truncated, clamped to a byte (NaN gives 0), in the top byte of white.
D3DCOLOR OpacityColor(float alpha);

}  // namespace Zan
