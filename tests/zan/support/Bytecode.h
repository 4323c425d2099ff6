#pragma once

// This build's bytecode of a script text, as sq_writeclosure writes it (empty when the text does
// not compile).

#include <squirrel.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Zan::Testing {

inline std::vector<std::uint8_t> Bytecode(HSQUIRRELVM v, const std::string& source)
{
    struct Writer {
        static SQInteger Write(SQUserPointer target, SQUserPointer bytes, SQInteger size)
        {
            auto* out = static_cast<std::vector<std::uint8_t>*>(target);
            const auto* first = static_cast<const std::uint8_t*>(bytes);
            out->insert(out->end(), first, first + size);
            return size;
        }
    };
    std::vector<std::uint8_t> bytes;
    const SQInteger top = sq_gettop(v);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()), "bc", SQTrue)) &&
        SQ_FAILED(sq_writeclosure(v, &Writer::Write, &bytes)))
        bytes.clear();
    sq_settop(v, top);
    return bytes;
}

}  // namespace Zan::Testing
