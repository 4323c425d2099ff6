/*
 * Provides the helper library's shader entry points on top of ShaderCode and the pixel-shader
 * assembler. D3DXAssembleShader assembles the source, checks the size of the resulting GLSL body,
 * and packs the body with a version token into this layer's code form. D3DXGetShaderConstantTable
 * reads such code back and wraps the constants found in its text. Code and error text travel in
 * Buffer objects, which are reference-counted byte vectors zero-filled at creation.
 */
#include "host/d3d9/D3DXShader.h"

#include <cstring>
#include <string>
#include <vector>

#include "host/d3d9/PixelShaderAssembler.h"
#include "host/d3d9/RefCounted.h"
#include "host/d3d9/ShaderCode.h"

namespace {

class Buffer final : public Host::RefCounted<ID3DXBuffer> {
public:
    explicit Buffer(DWORD bytes) : bytes_(bytes, 0) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The copy includes the terminating NUL so the buffer reads as a C string. A null out pointer
// means the caller wants no text, and no buffer is made.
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
    // Clearing the outputs first means every failure returns a null shader; errors is set again
    // only when there is a reason to report.
    if (shader) {
        *shader = nullptr;
    }
    if (errors) {
        *errors = nullptr;
    }
    // Only a first define with a non-null name is refused, so a defines array that starts with its
    // terminating entry passes.
    if (!source || !shader || (defines && defines->Name) || include) {
        return D3DERR_INVALIDCALL;
    }
    Host::AssembledPixelShader assembled;
    std::string error;
    // sourceBytes bounds the text, so the source needs no terminating NUL.
    if (!Host::AssemblePixelShader(std::string_view(source, sourceBytes), assembled, error)) {
        PutText(error, errors);
        return D3DXERR_INVALIDDATA;
    }
    const std::string& text = assembled.fragmentBody;
    // The limit applies to the generated GLSL body, not to the assembly source.
    if (text.size() > Host::kMaxShaderCodeText) {
        PutText("the program passes the device's limit of 1 MiB (1,048,576 bytes) of text", errors);
        return D3DXERR_INVALIDDATA;
    }
    const std::vector<DWORD> code =
        Host::MakeShaderCode(0xFFFF0000u | (assembled.major << 8) | assembled.minor, text);
    D3DXCreateBuffer(static_cast<DWORD>(code.size() * sizeof(DWORD)), shader);
    std::memcpy((*shader)->GetBufferPointer(), code.data(), code.size() * sizeof(DWORD));
    return D3D_OK;
}

namespace {

class ConstantTable final : public Host::RefCounted<ID3DXConstantTable> {
public:
    explicit ConstantTable(std::vector<Host::ShaderConstantEntry> entries) : entries_(std::move(entries)) {}

    // Handles are the entries' own name pointers, so only top-level names are found.
    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) override
    {
        if (parent || !name) {
            return nullptr;
        }
        for (const Host::ShaderConstantEntry& entry : entries_) {
            if (entry.name == name) {
                return entry.name.c_str();
            }
        }
        return nullptr;
    }

    HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) override
    {
        const Host::ShaderConstantEntry* entry = Find(constant);
        if (!entry || !desc) {
            return D3DERR_INVALIDCALL;
        }
        *desc = D3DXCONSTANT_DESC{};
        desc->Name = entry->name.c_str();
        desc->RegisterSet = entry->sampler ? D3DXRS_SAMPLER : D3DXRS_FLOAT4;
        desc->RegisterIndex = entry->first;
        desc->RegisterCount = entry->count;
        // A float constant is described as count rows of four floats, 16 bytes per register; for
        // example, a four-register matrix gives Rows 4 and Bytes 64. A sampler is described as one
        // 4-byte item.
        desc->Rows = entry->sampler ? 1 : entry->count;
        desc->Columns = entry->sampler ? 1 : 4;
        desc->Elements = 1;
        desc->Bytes = entry->sampler ? 4 : entry->count * 16;
        if (count) {
            *count = 1;
        }
        return D3D_OK;
    }

    UINT GetSamplerIndex(D3DXHANDLE constant) override
    {
        const Host::ShaderConstantEntry* entry = Find(constant);
        return entry && entry->sampler ? entry->first : static_cast<UINT>(-1);
    }

private:
    // Compares pointers, not text, so an equal string from elsewhere is not a handle of this
    // table.
    const Host::ShaderConstantEntry* Find(D3DXHANDLE constant) const
    {
        for (const Host::ShaderConstantEntry& entry : entries_) {
            if (entry.name.c_str() == constant) {
                return &entry;
            }
        }
        return nullptr;
    }

    std::vector<Host::ShaderConstantEntry> entries_;
};

}  // namespace

HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table)
{
    if (!table) {
        return D3DERR_INVALIDCALL;
    }
    *table = nullptr;
    DWORD version = 0;
    std::string text;
    // Code that ReadShaderCode rejects gives D3DXERR_INVALIDDATA, and table stays null.
    if (!Host::ReadShaderCode(function, version, text)) {
        return D3DXERR_INVALIDDATA;
    }
    *table = new ConstantTable(Host::ReadConstantTable(text, version));
    return D3D_OK;
}
