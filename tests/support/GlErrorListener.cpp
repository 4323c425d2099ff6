// Linked into every test binary: a test during which the device stand-in recorded an OpenGL
// error fails, with the error (and the call it names) in its output.

#include "host/glcheck/GlErrorLog.h"

#include <gtest/gtest.h>

namespace {

class GlErrorListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Host::GlErrorLog::Take(); }

    // Listeners end in reverse order, so this runs before the result is printed.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const std::string& error : Host::GlErrorLog::Take())
            ADD_FAILURE() << "OpenGL error during the test: " << error;
    }
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new GlErrorListener);
    return true;
}();

}  // namespace
