#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/dummy_mutex.hpp>
#include <boost/signals2/signal_type.hpp>

#include <functional>

namespace Orrery::Renderer {

// A named, ordered list of draw routines that the render script executes: lower orders draw
// first, equal orders in connection order. Drawables keep their connection and break it when
// they go; a connection holds no reference to its drawable. Game thread only.
class CommandSlot {
public:
    using Routine = std::function<void()>;

    // Runs every routine when the slot is visible.
    void Execute();
    // Disconnects every routine.
    void Clear();
    void Show(bool visible) { visible_ = visible; }
    bool IsVisible() const { return visible_; }

    boost::signals2::connection Connect(int order, Routine routine);
    std::size_t ConnectionCount() const { return signal_.num_slots(); }

private:
    // Only the game thread connects, disconnects and executes: the connections need no lock
    // (a lock per routine per frame was a visible part of drawing many actors), and the
    // routines are kept as they come, not wrapped once more.
    using Signal = boost::signals2::signal_type<
        void(), boost::signals2::keywords::combiner_type<boost::signals2::optional_last_value<void>>,
        boost::signals2::keywords::group_type<int>, boost::signals2::keywords::slot_function_type<Routine>,
        boost::signals2::keywords::mutex_type<boost::signals2::dummy_mutex>>::type;

    Signal signal_;
    bool visible_ = true;
};

}  // namespace Orrery::Renderer
