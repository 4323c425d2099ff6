#pragma once

#include <squirrel.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/system/Object.h"
#include "engine/animation/AnimationSetData.h"

namespace Sqrat {
class Object;
class Table;
}  // namespace Sqrat

namespace Orrery {

struct Animation2DProperty;

// The script-visible container of 2D sprite animation: motions (chains of takes) reached by id
// through the take table, their key frames and layers. Filled by Create (cells of a texture, or
// the files of a directory), Load (an animation data file) and LoadBackground (the same on the
// System's worker); each adds to what the set holds.
//
// Threads: the game thread, except that a background load's task fills the set on the worker;
// scripts must not use the set between LoadBackground and its callback.
class AnimationSet2D : public std::enable_shared_from_this<AnimationSet2D>, public Object {
public:
    explicit AnimationSet2D(HSQUIRRELVM v);
    ~AnimationSet2D() override;
    AnimationSet2D(const AnimationSet2D&) = delete;
    AnimationSet2D& operator=(const AnimationSet2D&) = delete;

    bool Create(const Animation2DProperty& property);
    bool CreateFromDirectory(const Animation2DProperty& property);
    bool Load(const std::string& path, const std::optional<std::string>& palette);
    // Reads an animation data file (see AnimationFileReader.h); a failed read changes nothing.
    bool LoadFile(const std::string& path, const char* palettePath);
    // Loads on the worker; callback (a closure) gets the result on the game thread.
    // Without a palette the pictures keep their own colours.
    void LoadBackground(const std::string& path, const std::optional<std::string>& palette,
                        const Sqrat::Object& callback);
    // Run by the destructor. Controllers point into the takes, so never while one plays the set
    // (each holds the set, so none does when it goes).
    void Clear();

    Actor2DTakeData* FindTake(std::int32_t id) const { return data_.FindTake(id); }
    AnimationSetData& Data() { return data_; }

    static void RegisterScript(Sqrat::Table& table);

private:
    AnimationSetData data_;
};

}  // namespace Orrery
