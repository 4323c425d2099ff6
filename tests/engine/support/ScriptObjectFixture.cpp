/*
 * Each test gets a fresh system that reads keys, pads and mouse from the fixture's fake input and
 * is attached to the machine's orrery table. TearDown clears every other root-table slot before
 * releasing the system. Float and Bool evaluate an expression through the machine and read its raw
 * value only when the type matches.
 */
#include "tests/engine/support/ScriptObjectFixture.h"

#include "platform/sound/ISound.h"

#include <cstdlib>
#include <vector>

namespace EngineTest {

void ScriptObjectTest::SetUp()
{
    system_ = Orrery::System::Create();
    system_->SetInput(input_);
    system_->AttachScriptTable(machine_.Orrery());
}

void ScriptObjectTest::TearDown()
{
    // Script values go first, while the system still hands their release hooks to the machine.
    HSQUIRRELVM v = machine_.Vm();
    const SQInteger top = sq_gettop(v);
    std::vector<HSQOBJECT> keys;
    sq_pushroottable(v);
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
        const SQChar* name = nullptr;
        // A key that is not a string, or is any name but "orrery", is kept with an added reference
        // and deleted only after the walk, since deleting slots inside sq_next would disturb it.
        if (SQ_FAILED(sq_getstring(v, -2, &name)) || std::string(name) != "orrery") {
            HSQOBJECT key;
            sq_getstackobj(v, -2, &key);
            sq_addref(v, &key);
            keys.push_back(key);
        }
        sq_pop(v, 2);
    }
    sq_pop(v, 1);
    for (HSQOBJECT& key : keys) {
        sq_pushobject(v, key);
        sq_deleteslot(v, -2, SQFalse);
        sq_release(v, &key);
    }
    // Puts the stack back at its depth on entry, which also drops the pushed root table.
    sq_settop(v, top);
    system_->Release();
}

bool ScriptObjectTest::StartSound()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("VIREO_SOUND_WAV");
    std::shared_ptr<GX4::ISound> sound = GX4::CreateSound();
    if (!sound->Initialize(nullptr))
        return false;
    system_->SetSound(sound);
    return true;
}

void ScriptObjectTest::Tick(int count)
{
    for (int i = 0; i < count; ++i)
        system_->Update();
}

float ScriptObjectTest::Float(const std::string& expression)
{
    const Sqrat::Object value = Evaluate(expression);
    // A non-float result yields -1000, so an integer 3 gives -1000, not 3.
    SQFloat result = -1000.0f;
    if (value.GetType() == OT_FLOAT)
        result = value.GetObject()._unVal.fFloat;
    return static_cast<float>(result);
}

bool ScriptObjectTest::Bool(const std::string& expression)
{
    const Sqrat::Object value = Evaluate(expression);
    return value.GetType() == OT_BOOL && value.GetObject()._unVal.nInteger != 0;
}

}  // namespace EngineTest
