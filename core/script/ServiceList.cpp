/*
 * Keeps a singly linked list of service nodes whose head is the machine's shared foreign pointer.
 * Append walks to the tail, remove unlinks a node, and find returns the first node matching a
 * type.
 */
#include "core/script/ServiceList.h"

namespace Orrery {

ServiceNode* ServiceListHead(HSQUIRRELVM v)
{
    // A null machine gives an empty list.
    return v ? static_cast<ServiceNode*>(sq_getsharedforeignptr(v)) : nullptr;
}

void AppendService(HSQUIRRELVM v, ServiceNode& node)
{
    node.next = nullptr;
    ServiceNode* head = ServiceListHead(v);
    if (!head) {
        sq_setsharedforeignptr(v, &node);
        return;
    }
    ServiceNode* last = head;
    while (last->next) {
        if (last == &node)
            return;
        last = last->next;
    }
    if (last != &node)
        last->next = &node;
}

void RemoveService(HSQUIRRELVM v, ServiceNode& node)
{
    ServiceNode* head = ServiceListHead(v);
    if (head == &node) {
        sq_setsharedforeignptr(v, node.next);
        node.next = nullptr;
        return;
    }
    // A node that is not in the list is left as it is, and nothing is reported.
    for (ServiceNode* at = head; at; at = at->next) {
        if (at->next == &node) {
            at->next = node.next;
            node.next = nullptr;
            return;
        }
    }
}

void* FindService(HSQUIRRELVM v, const std::type_info& type)
{
    for (ServiceNode* at = ServiceListHead(v); at; at = at->next) {
        // A node with no type never matches.
        if (at->type && *at->type == type)
            return at->object;
    }
    return nullptr;
}

}  // namespace Orrery
