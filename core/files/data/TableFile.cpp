#include "core/files/data/TableFile.h"

#include "core/files/Compression.h"
#include "core/files/LittleEndian.h"
#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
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

}  // namespace

bool ReadTableFileBytes(HSQUIRRELVM vm, const void* bytes, std::size_t size, const HSQOBJECT& target,
                        std::string* refusal)
{
    const auto refuse = [refusal](std::string why) {
        if (refusal != nullptr)
            *refusal = std::move(why);
        return false;
    };
    if (bytes == nullptr || size == 0)
        return true;
    if (size < kLengthFieldBytes)
        return refuse("cut short: it ends inside its stream length");
    const auto* file = static_cast<const std::uint8_t*>(bytes);
    const std::uint32_t statedLength = LoadU32(file);
    if (statedLength == 0)
        return true;
    // The stored length is trusted only as far as the bytes present reach.
    const std::size_t present = size - kLengthFieldBytes;
    const std::size_t streamLength = std::min({std::size_t{statedLength}, present, std::size_t{MaxStreamLength()}});
    std::vector<std::uint8_t> body;
    if (!UncompressGrowing(file + kLengthFieldBytes, static_cast<std::uint32_t>(streamLength), body, kMaxTableBodyBytes)) {
        if (body.size() >= kMaxTableBodyBytes)
            return refuse("too large: its table passes " + std::to_string(kMaxTableBodyBytes) + " bytes");
        if (present < statedLength)
            return refuse("cut short: the file holds " + std::to_string(present) + " of the " + std::to_string(statedLength) +
                          " stream bytes it states");
        if (body.empty())
            return refuse("damaged: its stream does not inflate");
        return refuse("cut short: its stream breaks off after " + std::to_string(body.size()) + " bytes");
    }
    BlobReader reader(body.data(), body.size());
    return ReadScriptValue(reader, vm, target, refusal);
}

bool LoadTableFile(HSQUIRRELVM vm, const char* path, const HSQOBJECT& target, PackageFileSystem* packageFileSystem,
                   std::string* refusal)
{
    PackageFileReader reader;
    if (path == nullptr || !reader.OpenFromPackage(path, packageFileSystem))
        return false;
    std::vector<std::uint8_t> file(kLengthFieldBytes, 0);
    reader.Read(file.data(), kLengthFieldBytes);
    const std::uint32_t size = reader.GetSize();
    const std::uint32_t present = size > kLengthFieldBytes ? size - kLengthFieldBytes : 0;
    const std::uint32_t streamLength = std::min({LoadU32(file.data()), present, MaxStreamLength()});
    file.resize(kLengthFieldBytes + streamLength, 0);
    if (streamLength != 0)
        reader.Read(file.data() + kLengthFieldBytes, streamLength);
    return ReadTableFileBytes(vm, file.data(), file.size(), target, refusal);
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
