/*
 * Centres a picture inside the back buffer, and keeps a frame slot whose mutex lets any thread set
 * or read the frame.
 */
#include "platform/graphics/PictureFrame.h"

namespace GX4 {

PictureFrame CentredPicture(float pictureWidth, float pictureHeight, float backWidth, float backHeight)
{
    PictureFrame frame;
    // Example: a 640 by 480 picture in an 800 by 600 back buffer gives x 80 and y 60.
    frame.x = backWidth > pictureWidth ? (backWidth - pictureWidth) * 0.5f : 0.0f;
    frame.y = backHeight > pictureHeight ? (backHeight - pictureHeight) * 0.5f : 0.0f;
    frame.width = pictureWidth;
    frame.height = pictureHeight;
    return frame;
}

void PictureFrameSlot::Set(const PictureFrame& frame)
{
    std::lock_guard lock(mutex_);
    frame_ = frame;
}

PictureFrame PictureFrameSlot::Get() const
{
    std::lock_guard lock(mutex_);
    return frame_;
}

}  // namespace GX4
