#pragma once

// What one load of a document may cost, nested documents included. A document can name another
// many times over and each level multiplies the work, so bounding the depth alone lets a few
// small files take minutes and gigabytes: the whole load is bounded, in documents made and in
// render-target memory (each pixel a colour and a depth-stencil value). The first charge past a
// bound is reported and exhausts the load: every later charge of it fails too.
//
// Threads: each thread has its own load (documents load on the game thread).

#include <cstdint>
#include <string>

namespace Zan {

class LoadBudget {
public:
    static constexpr int kMostDocuments = 256;
    static constexpr std::int64_t kMostRenderTargetBytes = std::int64_t{512} * 1024 * 1024;
    static constexpr std::int64_t kRenderTargetBytesPerPixel = 8;

    // Opens a load when none is open on this thread (the outermost document's), else joins it.
    class Scope {
    public:
        explicit Scope(const std::string& document);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // One more nested document; false past the bound.
    static bool ChargeDocument(const std::string& path);
    // A render target of that size; false past the bound.
    static bool ChargeRenderTarget(int width, int height, const std::string& name);
    // Whether the open load went past a bound (false without one).
    static bool Exhausted();
    // Reports what the open load leaves out (a nested document nested too deep or in itself, a
    // render target the device cannot make); the rest of the load goes on.
    static void Report(const std::string& message);
};

}  // namespace Zan
