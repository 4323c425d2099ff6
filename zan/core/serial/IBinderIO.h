#pragma once

namespace Zan {

class IFileIO;

// Writes and reads a class's property block.
class IBinderIO {
public:
    virtual ~IBinderIO() = default;
    virtual void Read(IFileIO* stream, bool schema) = 0;
    virtual void Write(IFileIO* stream, bool schema) = 0;
};

}  // namespace Zan
