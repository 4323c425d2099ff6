#pragma once

#include <mutex>

namespace GX4 {

// Where the game's picture sits in the back buffer, in back-buffer pixels: its top-left corner
// and its size. A larger full-screen mode shows black bars around it.
struct PictureFrame {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const PictureFrame&) const = default;
};

// A picture of pictureWidth x pictureHeight centred in a back buffer of backWidth x backHeight;
// on a side where the back buffer is not larger, the picture starts at 0.
PictureFrame CentredPicture(float pictureWidth, float pictureHeight, float backWidth, float backHeight);

// A graphics object's picture frame: written by the screen-mode switch, read by every drawer of
// the picture. Any thread.
class PictureFrameSlot {
public:
    void Set(const PictureFrame& frame);
    PictureFrame Get() const;

private:
    mutable std::mutex mutex_;
    PictureFrame frame_;
};

}  // namespace GX4
