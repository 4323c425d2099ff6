#pragma once

#include "core/script/ScriptErrorLog.h"

#include <boost/signals2/signal.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace Orrery {

// Runs every receiver of one firing; an error escaping a receiver is reported and the next
// receiver still runs, so one failing receiver never stops the tick.
struct ReceiverErrorsReported {
    using result_type = void;

    template <class Iterator>
    void operator()(Iterator first, Iterator last) const
    {
        for (; first != last; ++first) {
            try {
                *first;
            } catch (const std::exception& error) {
                ReportScriptError("update receiver", error);
            } catch (...) {
                ReportScriptError("update receiver", "unknown error");
            }
        }
    }
};

// The per-tick signal. Receivers run group 0 (input poll), group 1 (the scripts' global update
// function), then the ungrouped ones in the order they were connected. Connecting and
// disconnecting are thread-safe; a receiver connected while the signal fires runs at the next
// firing. Receivers that run once connect with connect_extended and disconnect themselves.
using UpdateSignal = boost::signals2::signal<void(), ReceiverErrorsReported, int>;

// Update-signal groups.
inline constexpr int kInputPollGroup = 0;
inline constexpr int kGlobalUpdateGroup = 1;

// Connects receiver (ungrouped, at the back) to run once at the next firing; it is disconnected
// before it runs. Callable from any thread: the way other threads hand work to the game thread.
inline boost::signals2::connection ConnectOnce(UpdateSignal& signal, std::function<void()> receiver)
{
    return signal.connect_extended(
        [receiver = std::move(receiver)](const boost::signals2::connection& self) {
            self.disconnect();
            receiver();
        });
}

// Connects receiver (ungrouped, at the back) to be called with the tracked object at every
// firing while the object lives. The object is locked for the call, so it cannot go away under
// the receiver; once it has gone, the connection disconnects itself at the next firing and the
// receiver is never called again. Callable from any thread.
template <class T, class Receiver>
boost::signals2::connection ConnectTracked(UpdateSignal& signal, std::weak_ptr<T> object, Receiver receiver)
{
    return signal.connect_extended(
        [object = std::move(object), receiver = std::move(receiver)](const boost::signals2::connection& self) mutable {
            const std::shared_ptr<T> locked = object.lock();
            if (!locked) {
                self.disconnect();
                return;
            }
            receiver(*locked);
        });
}

// As ConnectTracked, for a receiver that runs once at the next firing; it is dropped unrun when
// the object has gone by then.
template <class T, class Receiver>
boost::signals2::connection ConnectTrackedOnce(UpdateSignal& signal, std::weak_ptr<T> object, Receiver receiver)
{
    return signal.connect_extended(
        [object = std::move(object), receiver = std::move(receiver)](const boost::signals2::connection& self) mutable {
            self.disconnect();
            if (const std::shared_ptr<T> locked = object.lock())
                receiver(*locked);
        });
}

}  // namespace Orrery
