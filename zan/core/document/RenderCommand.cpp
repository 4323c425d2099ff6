/*
 * Builds blit commands and turns a queued blit into a sprite for drawing. MakeBlit fills in
 * geometry, blend mode, clamped alpha and shader, leaving texture, resource and order for the
 * queue to set. PrepareEntrySprite then reads an entry's command, clears the sprite, and for a
 * blit only sets source rectangle, scale and the OpacityColor tint.
 */
#include "zan/core/document/RenderCommand.h"

#include <cmath>

namespace Zan {

D3DCOLOR OpacityColor(float alpha)
{
    const float scaled = alpha * 255.0f;
    int opacity = 0;
    if (!std::isnan(scaled))
        opacity = scaled >= 255.0f ? 255 : scaled <= 0.0f ? 0 : static_cast<int>(scaled);
    // Alpha 0.5 gives 0x7FFFFFFF: opacity in the top byte over white RGB, so the tint changes only
    // transparency.
    return (static_cast<D3DCOLOR>(opacity) << 24) | 0x00FFFFFFu;
}

RenderCommand MakeBlit(int x, int y, int destinationWidth, int destinationHeight, int sourceX, int sourceY,
                       int sourceWidth, int sourceHeight, int blendMode, float alpha, int shader)
{
    RenderCommand command;
    command.blendMode = blendMode;
    command.alpha = std::isnan(alpha) ? 0.0f : alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
    command.x = static_cast<float>(x);
    command.y = static_cast<float>(y);
    command.sourceX = sourceX;
    command.sourceY = sourceY;
    command.sourceWidth = sourceWidth;
    command.sourceHeight = sourceHeight;
    command.destinationWidth = destinationWidth;
    command.destinationHeight = destinationHeight;
    command.shader = shader;
    return command;
}

void PrepareEntrySprite(RenderEntry& entry)
{
    const RenderCommand& command = entry.command;
    // The sprite is reset first, so a line entry never keeps a sprite from an earlier preparation.
    entry.sprite = Sprite();
    if (command.kind != RenderCommand::kBlit)
        return;
    entry.sprite.Setup(command.texture, static_cast<float>(command.sourceX), static_cast<float>(command.sourceY),
                       static_cast<float>(command.sourceWidth), static_cast<float>(command.sourceHeight), 0.0f, 0.0f);
    // For a 32-wide source drawn 64 wide the scale is 2.0; a zero width avoids division by zero.
    const float scaleX = command.sourceWidth != 0
                             ? static_cast<float>(command.destinationWidth) / static_cast<float>(command.sourceWidth)
                             : 1.0f;
    const float scaleY = command.sourceHeight != 0
                             ? static_cast<float>(command.destinationHeight) / static_cast<float>(command.sourceHeight)
                             : 1.0f;
    entry.sprite.Scale(scaleX, scaleY, 1.0f, 0.0f, 0.0f, 0.0f);
    entry.sprite.SetColor(OpacityColor(command.alpha));
}

}  // namespace Zan
