#include "effect/runtime/render/ShaderProgramTable.h"

#include <vector>

#include "effect/runtime/render/ShaderSource.h"
#include "effect/runtime/render/VertexLayouts.h"
#include "host/d3d9/ShaderCode.h"

namespace pfx {

namespace {

// The code of one built-in program and where the table keeps it.
struct ProgramCode {
    std::vector<DWORD> vertex;
    std::vector<DWORD> pixel;
    VertexLayout layout = VertexLayout::PointSprite;
    int entry = -1;  // group x 128 + flags; -1 for the four programs outside the table
    std::uint32_t registers[kShaderConstantCount];
};

ProgramCode MakeCode(const ShaderSource& source, VertexLayout layout, int entry)
{
    ProgramCode code{Host::MakeShaderCode(Host::kVertexShaderVersion3, source.vertex),
                     Host::MakeShaderCode(Host::kPixelShaderVersion3, source.pixel), layout, entry, {}};
    ShaderProgram::FindConstantRegisters(code.vertex.data(), code.pixel.data(), code.registers);
    return code;
}

// The code and its registers never change, so they are made once per process, as code compiled
// into the program would be: a later start (a new manager, a device reset) only creates the
// device objects.
const std::vector<ProgramCode>& BuiltInCode()
{
    static const std::vector<ProgramCode> code = [] {
        std::vector<ProgramCode> all;
        all.reserve(ShaderProgramTable::kRecords);
        for (int group = 0; group < kProgramGroups; ++group) {
            for (int flags = 0; flags < kProgramFlagWords; ++flags) {
                if (HasTableProgram(group, flags) && static_cast<int>(all.size()) < ShaderProgramTable::kTablePrograms) {
                    all.push_back(MakeCode(TableProgramSource(group, flags), TableProgramLayout(group, flags),
                                           group * kProgramFlagWords + flags));
                }
            }
        }
        all.push_back(MakeCode(PointSpriteProgramSource(), VertexLayout::PointSprite, -1));
        all.push_back(MakeCode(SkinnedProgramSource(false), VertexLayout::Skinned, -1));
        all.push_back(MakeCode(SkinnedProgramSource(true), VertexLayout::Skinned, -1));
        all.push_back(MakeCode(PointSpriteProgramSource(false), VertexLayout::PointSprite, -1));
        return all;
    }();
    return code;
}

}  // namespace

void ShaderProgramTable::Create(IDirect3DDevice9* device) { Fill(device, false); }

void ShaderProgramTable::Defer(IDirect3DDevice9* device) { Fill(device, true); }

void ShaderProgramTable::Fill(IDirect3DDevice9* device, bool deferred)
{
    entries.fill(nullptr);
    const std::vector<ProgramCode>& code = BuiltInCode();
    // Table programs fill the first records in order, then the point sprite, both skinned ones and the
    // untextured point sprite.
    int next = 0;
    int extra = kTablePrograms;
    for (const ProgramCode& program : code) {
        ShaderProgram& record = records[program.entry >= 0 ? next++ : extra++];
        const D3DVERTEXELEMENT9* elements = VertexLayoutElements(program.layout);
        if (deferred) {
            record.Defer(device, program.vertex.data(), program.pixel.data(), elements, program.registers);
        } else {
            record.Create(device, program.vertex.data(), program.pixel.data(), elements);
        }
        if (program.entry >= 0) {
            entries[static_cast<std::size_t>(program.entry)] = &record;
        }
    }
}

void ShaderProgramTable::Release()
{
    for (ShaderProgram& program : records) {
        program.Release();
    }
}

}  // namespace pfx
