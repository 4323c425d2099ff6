#pragma once

// What one load of a document may cost, nested documents included. A document can name another
// many times over and each level multiplies the work, so bounding the depth alone lets a few
// small files take minutes and gigabytes: the whole load is bounded, in documents made, in
// render-target memory (each pixel a colour and a depth-stencil value) and in the bytes of the
// files it reads (documents, external scripts, chip files). The first charge past a bound is
// reported and exhausts the load: every later charge of it fails too.
//
// A load reads each file it is asked to name once: what it made of a file (a script's bytes, a
// chip file's bytes, a nested document) is kept under the file's key until the load ends, and
// every later record naming the file shares it.
//
// Threads: each thread has its own load (documents load on the game thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Zan {

class IFileIO;

class LoadBudget {
public:
    static constexpr int kMostDocuments = 256;
    static constexpr std::int64_t kMostRenderTargetBytes = std::int64_t{512} * 1024 * 1024;
    static constexpr std::int64_t kRenderTargetBytesPerPixel = 8;
    static constexpr std::int64_t kMostFileBytes = std::int64_t{64} * 1024 * 1024;

    // Opens a load when none is open on this thread (the outermost document's), else joins it.
    // A load that opens starts with the bytes its document already read before it (LoadFile's).
    class Scope {
    public:
        explicit Scope(const std::string& document, std::int64_t bytesAlreadyRead = 0);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Documents made (a nested document shared by several resources counts for each of them,
    // with the documents it nests); false past the bound.
    static bool ChargeDocument(const std::string& path, int documents = 1);
    // The documents charged so far in the open load (0 without one).
    static int DocumentsCharged();
    // A render target of that size; false past the bound.
    static bool ChargeRenderTarget(int width, int height, const std::string& name);
    // The bytes of a file about to be read (a negative size counts nothing); false past the bound.
    static bool ChargeFileBytes(std::int64_t bytes, const std::string& path);
    // The file bytes charged so far in the open load (0 without one).
    static std::int64_t FileBytesCharged();
    // Whether the open load went past a bound (false without one).
    static bool Exhausted();
    // Reports what the open load leaves out (a nested document nested too deep or in itself, a
    // render target the device cannot make); the rest of the load goes on.
    static void Report(const std::string& message);

    // The whole file at path, its bytes charged first, followed by zeros more zero bytes; null
    // when it cannot be opened or read whole, is empty, goes past the bound, or check (when
    // given: the open file and the bytes read) refuses it.
    using FileCheck = std::function<bool(IFileIO& file, const std::vector<std::uint8_t>& bytes)>;
    static std::shared_ptr<const std::vector<std::uint8_t>> ReadFile(const std::string& path, std::size_t zeros = 0,
                                                                     const FileCheck& check = {});

    // What the open load made of the file under key: make() the first time (its result, null
    // included, is kept until the load ends), the same object after. Without an open load,
    // make() each time. What is kept is shared, so it is const.
    template <class T, class Make>
    static std::shared_ptr<T> MadeOnce(const std::string& key, Make make)
    {
        static_assert(std::is_const_v<T>, "what a load shares is not changed by those it shares it with");
        bool kept = false;
        std::shared_ptr<const void>* slot = Kept(key, kept);
        if (slot == nullptr)
            return make();
        if (kept)
            return std::static_pointer_cast<T>(*slot);
        std::shared_ptr<T> made = make();
        // make() may have loaded other files; the slot stays where it was (a node of its own).
        *slot = made;
        return made;
    }

private:
    // The open load's entry for key (kept tells whether something was made for it already);
    // null without an open load.
    static std::shared_ptr<const void>* Kept(const std::string& key, bool& kept);
};

}  // namespace Zan
