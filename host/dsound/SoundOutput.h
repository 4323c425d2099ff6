#pragma once

namespace Host {

// Where the mix goes. An output pulls from its mixer on a thread of its own until destroyed.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
};

}  // namespace Host
