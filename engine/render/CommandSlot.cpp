/*
 * Wraps an ordered signal. Execute fires it only while the slot is visible, so a hidden slot keeps
 * its routines but runs none.
 */
#include "engine/render/CommandSlot.h"

namespace Orrery::Renderer {

void CommandSlot::Execute()
{
    if (visible_)
        signal_();
}

void CommandSlot::Clear()
{
    signal_.disconnect_all_slots();
}

boost::signals2::connection CommandSlot::Connect(int order, Routine routine)
{
    return signal_.connect(order, std::move(routine));
}

}  // namespace Orrery::Renderer
