#pragma once

#include "app/system/System.h"
#include "core/script/bind/Table.h"
#include "tests/app/support/OrreryMachine.h"

#include <gtest/gtest.h>

#include <squirrel.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

// A script machine with the "orrery" table attached to a fresh system, and a root function
// Record(text) that appends to a log the test reads, with the thread that called it.
class SystemFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sq_setforeignptr(machine_.Vm(), this);
        Sqrat::RootTable(machine_.Vm()).SquirrelFunc("Record", &SystemFixture::Record);
        system_ = Orrery::System::Create();
        system_->AttachScriptTable(machine_.Orrery());
    }

    void TearDown() override
    {
        if (system_)
            system_->Release();
    }

    static SQInteger Record(HSQUIRRELVM v)
    {
        auto* self = static_cast<SystemFixture*>(sq_getforeignptr(v));
        const SQChar* text = nullptr;
        sq_tostring(v, 2);
        sq_getstring(v, -1, &text);
        self->log_.push_back(text);
        self->recordThreads_.push_back(std::this_thread::get_id());
        return 0;
    }

    void Run(const std::string& source) { machine_.Run(source); }
    Sqrat::Object Evaluate(const std::string& expression) { return machine_.Evaluate(expression); }

    OrreryMachine machine_;
    std::shared_ptr<Orrery::System> system_;
    std::vector<std::string> log_;
    std::vector<std::thread::id> recordThreads_;
};
