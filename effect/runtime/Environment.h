#pragma once

namespace pfx {

class HashInterface;
class MemoryAllocatorInterface;
class VertexManagerInterface;

// The runtime settings, one per process. The effect manager fills them on the game thread
// before the first effect exists and empties them after the last; in between other threads
// only read them.
struct Environment {
    bool initialised = false;
    float countScale = 1.0f;
    float frameRate = 60.0f;
    VertexManagerInterface* vertexManager = nullptr;
    HashInterface* textureNames = nullptr;
    HashInterface* modelNames = nullptr;
    HashInterface* effectNames = nullptr;
    MemoryAllocatorInterface* allocator = nullptr;

    static Environment& Get();
    // The values of process start: scale 1, 60 frames a second, nothing installed.
    void Reset();
};

}  // namespace pfx
