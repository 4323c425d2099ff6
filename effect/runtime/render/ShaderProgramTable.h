#pragma once

#include <array>

#include "effect/runtime/render/ProgramFlags.h"
#include "effect/runtime/render/ShaderProgram.h"

class IDirect3DDevice9;

namespace pfx {

// The built-in programs: 6 groups x 128 flag words of pointers (null where no program exists)
// into 250 records, 246 table programs then the point-sprite program, the untextured and
// textured skinned-model programs and the untextured point-sprite program (points of an emitter
// without a texture take their vertex colour). Records keep their places for the whole run.
struct ShaderProgramTable {
    static constexpr int kEntries = kProgramGroups * kProgramFlagWords;
    static constexpr int kTablePrograms = 246;
    static constexpr int kRecords = kTablePrograms + 4;

    std::array<ShaderProgram*, kEntries> entries{};
    std::array<ShaderProgram, kRecords> records;

    ShaderProgram* Find(int group, int flags) const
    {
        return group >= 0 && group < kProgramGroups && flags >= 0 && flags < kProgramFlagWords
                   ? entries[group * kProgramFlagWords + flags]
                   : nullptr;
    }
    ShaderProgram& PointSprite() { return records[kTablePrograms]; }
    ShaderProgram& Skinned() { return records[kTablePrograms + 1]; }
    ShaderProgram& SkinnedTextured() { return records[kTablePrograms + 2]; }
    ShaderProgram& PointSpriteUntextured() { return records[kTablePrograms + 3]; }

    void Create(IDirect3DDevice9* device);
    // The same records and entries, each program making its device objects at its first bind
    // (a start creates none of the 250).
    void Defer(IDirect3DDevice9* device);
    void Release();

private:
    void Fill(IDirect3DDevice9* device, bool deferred);
};

}  // namespace pfx
