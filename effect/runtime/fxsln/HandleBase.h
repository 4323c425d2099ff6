#pragma once

namespace pfx::fxsln {

class Image;

// A loaded effect binary as the runtime sees it: its relocated image.
class HandleBase {
public:
    virtual ~HandleBase() = default;
    virtual const Image* GetImage() const = 0;
};

}  // namespace pfx::fxsln
