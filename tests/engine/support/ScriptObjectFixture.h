#pragma once

// A real system attached to a bare script machine, with the engine's classes registered, an
// input object whose keys, pads and mouse the test sets, and (on request) the sound object on
// SDL's dummy audio driver.

#include "core/script/bind/Class.h"
#include "app/system/System.h"
#include "tests/app/support/OrreryMachine.h"
#include "tests/platform/input/FakeInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace EngineTest {

class MouseInput : public TestInput::FakeInput {
public:
    explicit MouseInput(std::size_t padCount) : FakeInput(padCount) {}
    DIMOUSESTATE2* GetCursorPosition(POINT* point) override
    {
        if (point != nullptr)
            *point = cursor;
        return &mouse;
    }
    POINT cursor;
};

class ScriptObjectTest : public ::testing::Test {
protected:
    static constexpr std::size_t kPadCount = 2;

    void SetUp() override;
    void TearDown() override;

    // Gives the system a sound object on the dummy driver; false when none could start.
    bool StartSound();
    void Tick(int count = 1);
    void Run(const std::string& source) { machine_.Run(source); }
    Sqrat::Object Evaluate(const std::string& expression) { return machine_.Evaluate(expression); }
    SQInteger Integer(const std::string& expression) { return machine_.Integer(expression); }
    float Float(const std::string& expression);
    bool Bool(const std::string& expression);
    std::string ErrorOf(const std::string& source) { return machine_.ErrorOf(source); }

    // The engine object of the instance the expression gives, sharing its ownership.
    template <class T>
    std::shared_ptr<T> Engine(const std::string& expression)
    {
        const Sqrat::Object value = Evaluate(expression);
        HSQUIRRELVM v = machine_.Vm();
        sq_pushobject(v, value.GetObject());
        std::shared_ptr<T> object = Sqrat::GetSharedInstance<T>(v, -1);
        sq_pop(v, 1);
        return object;
    }

    OrreryMachine machine_;
    std::shared_ptr<MouseInput> input_ = std::make_shared<MouseInput>(kPadCount);
    std::shared_ptr<Orrery::System> system_;
};

}  // namespace EngineTest
