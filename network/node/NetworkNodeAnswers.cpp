// The one place a node decides whether to answer a peer's request.

#include "network/node/NetworkNode.h"

namespace Orrery {

bool NetworkNode::TakeAnswer(int from)
{
    PeerLink* link = LinkOf(from);
    return link != nullptr && link->answers.Take(WindowNow());
}

}  // namespace Orrery
