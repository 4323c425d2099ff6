#include "core/files/data/TableFile.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/StatedInflate.h"
#include "core/files/data/ScriptBlob.h"
#include "core/files/data/WholeFileSave.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace GX4 {
namespace {

constexpr std::uint32_t kLengthFieldBytes = 4;

// No table the saver accepts compresses to more than this.
std::uint32_t MaxStreamLength()
{
    return CompressBound(static_cast<std::uint32_t>(kMaxTableBodyBytes));
}

bool Refuse(std::string* refusal, std::string why)
{
    if (refusal != nullptr)
        *refusal = std::move(why);
    return false;
}

std::string HoldsLess(std::uint64_t present, std::uint32_t stated)
{
    return "cut short: the file holds " + std::to_string(present) + " of the " + std::to_string(stated) +
           " stream bytes it states";
}

// What a table file of `size` bytes holds, judged from the file as it is before any of its stream
// is read: `head` holds its first min(size, 4) bytes. Bytes after a stream it states are not read.
struct StatedStream {
    std::uint32_t length = 0;  // of the stream to inflate; 0 when there is nothing to load
    std::string refusal;       // why the file is not whole; empty when it is
};

StatedStream StreamOf(const std::uint8_t* head, std::uint64_t size)
{
    if (size == 0)
        return {};
    if (size < kLengthFieldBytes)
        return {0, "cut short: it ends inside its stream length"};
    const std::uint32_t stated = LoadU32(head);
    const std::uint64_t present = size - kLengthFieldBytes;
    // A stated 0 is a save whose compression failed: nothing follows it.
    if (stated == 0 && present != 0)
        return {0, "damaged: it states a stream of 0 bytes but carries " + std::to_string(present) + " more"};
    // A stream that happens to inflate from fewer bytes than stated is still not the one saved.
    if (present < stated)
        return {0, HoldsLess(present, stated)};
    if (stated > MaxStreamLength())
        return {0, "too large: its stream of " + std::to_string(stated) + " bytes passes the " +
                       std::to_string(MaxStreamLength()) + " of the largest table"};
    return {stated, {}};
}

bool InflateAndRead(HSQUIRRELVM vm, const std::uint8_t* stream, std::uint32_t length, const HSQOBJECT& target,
                    std::string* refusal)
{
    std::vector<std::uint8_t> body;
    std::string why;
    if (!InflateStatedStream(stream, length, kMaxTableBodyBytes, body, why))
        return Refuse(refusal, std::move(why));
    BlobReader reader(body.data(), body.size());
    return ReadScriptValue(reader, vm, target, refusal);
}

}  // namespace

bool ReadTableFileBytes(HSQUIRRELVM vm, const void* bytes, std::size_t size, const HSQOBJECT& target,
                        std::string* refusal)
{
    if (bytes == nullptr)
        size = 0;
    const auto* file = static_cast<const std::uint8_t*>(bytes);
    const StatedStream stream = StreamOf(file, size);
    if (!stream.refusal.empty())
        return Refuse(refusal, stream.refusal);
    if (stream.length == 0)
        return true;
    return InflateAndRead(vm, file + kLengthFieldBytes, stream.length, target, refusal);
}

bool LoadTableFile(HSQUIRRELVM vm, const char* path, const HSQOBJECT& target, PackageFileSystem* packageFileSystem,
                   std::string* refusal)
{
    PackageFileReader reader;
    if (path == nullptr || !reader.OpenFromPackage(path, packageFileSystem))
        return false;
    const std::uint32_t size = reader.GetSize();
    std::uint8_t head[kLengthFieldBytes] = {};
    const std::uint32_t headBytes = std::min(size, kLengthFieldBytes);
    if (headBytes != 0 && (!reader.Read(head, headBytes) || reader.LastCount() != headBytes))
        return Refuse(refusal, "cut short: it ends inside its stream length");
    const StatedStream stream = StreamOf(head, size);
    if (!stream.refusal.empty())
        return Refuse(refusal, stream.refusal);
    if (stream.length == 0)
        return true;
    std::vector<std::uint8_t> bytes(stream.length);
    // The file may end early after all (it shrank since it was opened).
    const std::uint32_t delivered = reader.Read(bytes.data(), stream.length) ? reader.LastCount() : 0;
    if (delivered != stream.length)
        return Refuse(refusal, HoldsLess(delivered, stream.length));
    return InflateAndRead(vm, bytes.data(), stream.length, target, refusal);
}

bool LoadTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* refusal)
{
    return LoadTableFile(vm, path, table, nullptr, refusal);
}

bool LoadTableEx(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, bool fromPackage, std::string* refusal)
{
    return LoadTableFile(vm, path, table, fromPackage ? GetPackageFileSystem() : nullptr, refusal);
}

bool SaveTable(HSQUIRRELVM vm, const char* path, const HSQOBJECT& table, std::string* refusal)
{
    BlobWriter body(kInitialTableBodyBytes);
    if (path == nullptr || !WriteScriptValue(body, vm, table, refusal))
        return false;
    const auto bodyLength = static_cast<std::uint32_t>(body.Size());
    std::vector<std::uint8_t> file(kLengthFieldBytes + CompressBound(bodyLength));
    const std::uint32_t streamLength = Compress(body.Data(), bodyLength, file.data() + kLengthFieldBytes,
                                                static_cast<std::uint32_t>(file.size() - kLengthFieldBytes));
    if (streamLength == 0)
        return false;
    StoreU32(file.data(), streamLength);
    file.resize(kLengthFieldBytes + streamLength);
    return SaveWholeFile(path, file.data(), file.size());
}

}  // namespace GX4
