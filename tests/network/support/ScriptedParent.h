#pragma once

#include "tests/support/TimingFactor.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace NetTest {

// The parent of scripted_parent.py (Python, written apart from the transport) on 127.0.0.1, run
// for one test. It ends by itself a second after the last datagram it got; the destructor waits
// for that. Test thread only.
class ScriptedParent {
public:
    explicit ScriptedParent(const std::string& scenario)
    {
        const std::string command = "python3 " VIREO_SOURCE_DIR "/tests/network/support/scripted_parent.py " +
                                    scenario + " 1 " + std::to_string(20 * TestSupport::kTimingFactor);
        pipe_ = popen(command.c_str(), "r");
        unsigned port = 0;
        if (pipe_ != nullptr && std::fscanf(pipe_, "%u", &port) == 1) {
            port_ = static_cast<std::uint16_t>(port);
        }
    }
    ~ScriptedParent()
    {
        if (pipe_ != nullptr) pclose(pipe_);
    }
    ScriptedParent(const ScriptedParent&) = delete;
    ScriptedParent& operator=(const ScriptedParent&) = delete;

    // 0 when the script did not start.
    std::uint16_t Port() const { return port_; }

private:
    std::FILE* pipe_ = nullptr;
    std::uint16_t port_ = 0;
};

}  // namespace NetTest
