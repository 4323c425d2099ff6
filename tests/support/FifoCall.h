#pragma once

// Runs a call that must not wait on the other end of a FIFO. Should it still be waiting after a
// few seconds, the test fails and the FIFO is opened from both sides (and drained) until the
// call ends, so that a waiting reader sees the end of the data and a waiting writer a reader.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace TestSupport {

template <class Call>
auto CallBesideFifo(const std::string& fifo, Call call)
{
    using namespace std::chrono_literals;
    auto pending = std::async(std::launch::async, call);
    if (pending.wait_for(5s) == std::future_status::timeout) {
        ADD_FAILURE() << "still waiting on the FIFO " << fifo;
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        char drained[4096];
        while (pending.wait_for(10ms) == std::future_status::timeout)
            while (reader >= 0 && ::read(reader, drained, sizeof drained) > 0) {
            }
        if (reader >= 0)
            ::close(reader);
    }
    return pending.get();
}

}  // namespace TestSupport
