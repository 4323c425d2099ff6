#include "host/d3d9/D3DXShader.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/d3d9/PixelShaderAssembler.h"
#include "host/d3d9/RefCounted.h"

namespace {

class Buffer final : public Host::RefCounted<ID3DXBuffer> {
public:
    explicit Buffer(DWORD bytes) : bytes_(bytes, 0) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

void PutText(const std::string& text, ID3DXBuffer** buffer)
{
    if (buffer && SUCCEEDED(D3DXCreateBuffer(static_cast<DWORD>(text.size() + 1), buffer))) {
        std::memcpy((*buffer)->GetBufferPointer(), text.c_str(), text.size() + 1);
    }
}

}  // namespace

HRESULT D3DXCreateBuffer(DWORD bytes, ID3DXBuffer** buffer)
{
    if (!buffer) {
        return D3DERR_INVALIDCALL;
    }
    *buffer = new Buffer(bytes);
    return D3D_OK;
}

HRESULT D3DXAssembleShader(const char* source, UINT sourceBytes, const D3DXMACRO* defines, ID3DXInclude* include,
                           DWORD, ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    if (shader) {
        *shader = nullptr;
    }
    if (errors) {
        *errors = nullptr;
    }
    if (!source || !shader || (defines && defines->Name) || include) {
        return D3DERR_INVALIDCALL;
    }
    Host::AssembledPixelShader assembled;
    std::string error;
    if (!Host::AssemblePixelShader(std::string_view(source, sourceBytes), assembled, error)) {
        PutText(error, errors);
        return D3DXERR_INVALIDDATA;
    }
    const std::string& text = assembled.fragmentBody;
    if (text.size() > Host::kMaxShaderCodeText) {
        PutText("shader too long", errors);
        return D3DXERR_INVALIDDATA;
    }
    const DWORD textWords = static_cast<DWORD>((text.size() + 4) / 4);  // at least one terminating zero
    std::vector<DWORD> code;
    code.push_back(0xFFFF0000u | (assembled.major << 8) | assembled.minor);
    code.push_back(Host::kShaderCodeTag);
    code.push_back(static_cast<DWORD>(text.size()));
    code.resize(3 + textWords, 0);
    std::memcpy(code.data() + 3, text.data(), text.size());
    code.push_back(Host::kShaderCodeEnd);
    D3DXCreateBuffer(static_cast<DWORD>(code.size() * sizeof(DWORD)), shader);
    std::memcpy((*shader)->GetBufferPointer(), code.data(), code.size() * sizeof(DWORD));
    return D3D_OK;
}
