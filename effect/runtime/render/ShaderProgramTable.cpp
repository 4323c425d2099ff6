#include "effect/runtime/render/ShaderProgramTable.h"

#include <vector>

#include "effect/runtime/render/ShaderSource.h"
#include "effect/runtime/render/VertexLayouts.h"
#include "host/d3d9/ShaderCode.h"

namespace pfx {

namespace {

void CreateFromSource(ShaderProgram& program, IDirect3DDevice9* device, const ShaderSource& source,
                      const D3DVERTEXELEMENT9* elements)
{
    const std::vector<DWORD> vertex = Host::MakeShaderCode(Host::kVertexShaderVersion3, source.vertex);
    const std::vector<DWORD> pixel = Host::MakeShaderCode(Host::kPixelShaderVersion3, source.pixel);
    program.Create(device, vertex.data(), pixel.data(), elements);
}

}  // namespace

void ShaderProgramTable::Create(IDirect3DDevice9* device)
{
    entries.fill(nullptr);
    int next = 0;
    for (int group = 0; group < kProgramGroups; ++group) {
        for (int flags = 0; flags < kProgramFlagWords; ++flags) {
            if (!HasTableProgram(group, flags) || next == kTablePrograms) {
                continue;
            }
            ShaderProgram& program = records[next++];
            CreateFromSource(program, device, TableProgramSource(group, flags),
                             VertexLayoutElements(TableProgramLayout(group, flags)));
            entries[group * kProgramFlagWords + flags] = &program;
        }
    }
    CreateFromSource(PointSprite(), device, PointSpriteProgramSource(), VertexLayoutElements(VertexLayout::PointSprite));
    CreateFromSource(Skinned(), device, SkinnedProgramSource(false), VertexLayoutElements(VertexLayout::Skinned));
    CreateFromSource(SkinnedTextured(), device, SkinnedProgramSource(true), VertexLayoutElements(VertexLayout::Skinned));
}

void ShaderProgramTable::Release()
{
    for (ShaderProgram& program : records) {
        program.Release();
    }
}

}  // namespace pfx
