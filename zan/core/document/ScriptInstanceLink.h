#pragma once

#include "core/script/bind/Sqrat.h"

namespace Zan {

// Makes a script instance of a native object refer to nothing, so that scripts still holding it
// get the binding's script error ("this function isn't static") instead of reaching a destroyed
// object. Nothing happens for a null value or once its machine has closed.
void ForgetNativeObject(const Sqrat::Object& instance);

// Runs the script text "clear();" with table as `this`; errors are swallowed.
void RunClear(const Sqrat::Object& table);

}  // namespace Zan

namespace Zan {

// The script instance a native object handed out for itself: cut loose (ForgetNativeObject)
// when the object goes or hands out a new one. Copies of the object start without one.
class OwnScriptInstance {
public:
    OwnScriptInstance() = default;
    OwnScriptInstance(const OwnScriptInstance&) {}
    OwnScriptInstance& operator=(const OwnScriptInstance&) { return *this; }
    ~OwnScriptInstance() { Reset(); }

    void Set(const Sqrat::Object& instance)
    {
        Reset();
        instance_ = instance;
    }
    void Reset()
    {
        ForgetNativeObject(instance_);
        instance_ = Sqrat::Object();
    }
    const Sqrat::Object& Get() const { return instance_; }

private:
    Sqrat::Object instance_;
};

}  // namespace Zan
