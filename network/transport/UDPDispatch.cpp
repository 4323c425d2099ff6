#include "network/transport/UDP.h"

#include "core/files/ByteCursor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace GX4 {

namespace {

// Size formula of a fragment kind: header + end - offset, with end not before offset.
bool FragmentSizeMatches(PacketKind kind, const std::uint8_t* data, std::size_t size)
{
    const std::size_t header = FragmentHeaderBytes(kind);
    if (size < header) {
        return false;
    }
    const FragmentFields f = ReadFragmentFields(kind, data);
    return f.end >= f.offset && size == header + (f.end - f.offset);
}

}  // namespace

bool UDP::TakenAttempts::RefusesAsOlder(std::uint32_t token, std::uint32_t ticketIssuedAt) const
{
    // A late copy of an older attempt can only echo a ticket issued before the newer attempt took
    // its slot: the node issues tickets only in answer to that attempt's own datagrams, and the
    // program has moved on. A later run of the program, whose tokens may be older when the last
    // run's ran ahead of the clock, echoes a ticket issued since.
    return anyTaken && JoinTokenIsStale(token, newest) &&
           static_cast<std::int32_t>(ticketIssuedAt - newestAt) <= 0;
}

bool UDP::TakenAttempts::Refuses(std::uint32_t token, std::uint32_t ticketIssuedAt) const
{
    const auto end = recent.begin() + recentCount;
    return std::find(recent.begin(), end, token) != end || RefusesAsOlder(token, ticketIssuedAt);
}

void UDP::TakenAttempts::Handed(std::uint32_t token)
{
    recent[recentNext] = token;
    recentNext = (recentNext + 1) % kKept;
    recentCount = std::min<std::uint32_t>(recentCount + 1, kKept);
}

void UDP::TakenAttempts::Took(std::uint32_t token, std::uint32_t now)
{
    if (!anyTaken || JoinTokenIsNewer(token, newest)) {
        newest = token;
        anyTaken = true;
        refusalSaid = false;
    }
    if (token == newest) newestAt = now;
}

UDP::JoinRecord* UDP::FindJoinRecord(const EndpointRecord& endpoint)
{
    JoinRecord* record = joinRecords_.Find(endpoint);
    if (record != nullptr && Now() - record->lastSeen > options_.timing.joinRecordLifetimeMs) {
        joinRecords_.Forget(endpoint);
        return nullptr;
    }
    return record;
}

UDP::JoinRecord& UDP::TouchJoinRecord(const EndpointRecord& endpoint)
{
    // Strangers can make endpoints up freely: the records stay few and young, and making room
    // forgets the one seen longest ago at the same cost however many there are.
    const std::uint32_t now = Now();
    // Expired records go oldest first, each once, so this costs no more with more of them.
    while (const JoinRecord* oldest = joinRecords_.Oldest()) {
        if (now - oldest->lastSeen <= options_.timing.joinRecordLifetimeMs) break;
        joinRecords_.ForgetOldest();
    }
    bool made = false;
    JoinRecord& record = joinRecords_.Touch(endpoint, made);
    record.lastSeen = now;
    if (made) {
        record.requests = Pace(options_.timing.requestsSavedPerSender, 1, options_.timing.RequestIntervalPerSenderMs());
    }
    return record;
}

void UDP::Invite(const EndpointRecord& to, std::uint64_t attemptSecret)
{
    bool made = false;
    invitations_.Touch(to, made) = Now();
    Send(to, BuildJoinInvite(attemptSecret));
}

bool UDP::WasInvited(const EndpointRecord& sender)
{
    const std::uint32_t* sentAt = invitations_.Find(sender);
    return sentAt != nullptr && Now() - *sentAt <= options_.timing.invitationLifetimeMs;
}

bool UDP::IsOlderAttempt(const EndpointRecord& sender, std::uint32_t token, std::uint32_t ticketIssuedAt)
{
    TakenAttempts* taken = takenAttempts_.Find(sender);
    if (taken == nullptr || !taken->Refuses(token, ticketIssuedAt)) {
        return false;
    }
    if (taken->RefusesAsOlder(token, ticketIssuedAt) && !taken->refusalSaid) {
        // Once for each newest attempt: a flood of copies says it no more often.
        taken->refusalSaid = true;
        const std::uint32_t address = sender.IsIpv4() ? sender.ToIpv4().address : 0;
        std::fprintf(stderr,
                     "network: a join request from %u.%u.%u.%u:%u is refused: it is a late copy of an attempt older "
                     "than the one that joined from there %u ms ago\n",
                     address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF, sender.Port(),
                     Now() - taken->newestAt);
    }
    return true;
}

bool UDP::AddressProven(const EndpointRecord& sender, std::uint32_t token, const JoinProof& proof)
{
    const std::uint32_t now = Now();
    if (addressProof_.Holds(proof.ticket, sender, token, proof.attemptSecret, now, options_.timing.proofLifetimeMs)) {
        return true;
    }
    // Nothing is kept: the ticket itself is what the node checks when it comes back.
    const ProofTicket ticket = addressProof_.Issue(sender, token, proof.attemptSecret, now);
    Send(sender, BuildAddressCheck(token, JoinProof{proof.attemptSecret, ticket}));
    return false;
}

std::uint32_t UDP::ProofRoundTrip(JoinRecord& record, std::uint32_t token, const ProofTicket& ticket)
{
    // A ticket comes back only after it reached the joiner: its age is never less than the
    // path's round trip, and the joiner can only make it more (by echoing it late).
    const std::uint32_t age = Now() - ticket.issuedAt;
    if (record.provenToken != token || !record.proofRoundTrip || age < *record.proofRoundTrip) {
        record.provenToken = token;
        record.proofRoundTrip = age;
    }
    return *record.proofRoundTrip;
}

void UDP::RefuseEarlierJoin(const EndpointRecord& sender)
{
    if (earlierJoinSaid_.exchange(true)) return;
    const std::uint32_t address = sender.IsIpv4() ? sender.ToIpv4().address : 0;
    std::fprintf(stderr,
                 "network: a join from %u.%u.%u.%u:%u is refused: it comes from an earlier version of the program, "
                 "which does not prove its address (said once)\n",
                 address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF, sender.Port());
}

bool UDP::IsCandidate(const EndpointRecord& endpoint)
{
    std::lock_guard guard(candidatesLock_);
    if (endpoint.SameAs(serverEndpoint_)) {
        return true;
    }
    for (std::uint32_t i = 0; i < candidateCount_ && i < kCandidates; ++i) {
        if (endpoint.SameAs(candidates_[i])) {
            return true;
        }
    }
    return false;
}

std::optional<std::uint64_t> UDP::ConnectedChildSecret(const EndpointRecord& endpoint) const
{
    for (std::uint32_t i = 0; i < childCount_; ++i) {
        const PeerSlot::Held child = children_[i]->Hold();
        if (child->state == Connected && child->endpoint.SameAs(endpoint)) {
            return child->linkSecret;
        }
    }
    return std::nullopt;
}

bool UDP::MarkChildReachable(const EndpointRecord& endpoint, std::uint64_t secret)
{
    for (std::uint32_t i = 0; i < childCount_; ++i) {
        bool first;
        {
            const PeerSlot::Held child = children_[i]->Hold();
            if (!child->IsLink(endpoint, child->token, secret)) continue;
            child->reachable = 1;
            first = child->Heard();
        }
        if (first) ProbeLinkNow(i);
        return true;
    }
    return false;
}

bool UDP::HoldsChildLink(const EndpointRecord& endpoint, std::uint32_t token) const
{
    for (std::uint32_t i = 0; i < childCount_; ++i) {
        const PeerSlot::Held child = children_[i]->Hold();
        if (child->state == Connected && child->token == token && child->endpoint.SameAs(endpoint)) {
            return true;
        }
    }
    return false;
}

bool UDP::TakesData(PeerSlot& slot, const EndpointRecord& sender, std::uint32_t dataToken, std::uint64_t secret, bool& first)
{
    const PeerSlot::Held link = slot.Hold();
    if (!link->IsLink(sender, dataToken, secret)) return false;
    first = link->Heard();
    return true;
}

// Each kind: the size it must have, whom it must come from, and what takes it. A kind left out
// (10, 18, 19 and everything past the table) is dropped.
const std::array<UDP::KindRule, UDP::kKindCount> UDP::kKindRules = [] {
    std::array<KindRule, kKindCount> rules{};
    const auto set = [&](PacketKind kind, SizeRule size, std::size_t bytes, FromRule from, Handler handle) {
        rules[static_cast<std::size_t>(kind)] = KindRule{size, bytes, from, handle};
    };
    set(PacketKind::ChildProbeAnswer, SizeRule::Exact, kProbeBytes, FromRule::Parent, &UDP::OnChildProbeAnswer);
    set(PacketKind::ParentProbeAnswer, SizeRule::Exact, kProbeBytes, FromRule::Anyone, &UDP::OnParentProbeAnswer);
    set(PacketKind::RelayRequest, SizeRule::Exact, kRelayBytes, FromRule::Anyone, &UDP::OnRelayRequest);
    set(PacketKind::RelayNotice, SizeRule::Exact, kRelayBytes, FromRule::Parent, &UDP::OnRelayNotice);
    set(PacketKind::JoinInvite, SizeRule::Exact, kJoinInviteBytes, FromRule::Candidate, &UDP::OnJoinInvite);
    set(PacketKind::ParentProbe, SizeRule::Exact, kProbeBytes, FromRule::Parent, &UDP::OnParentProbe);
    set(PacketKind::ChildProbe, SizeRule::Exact, kChildProbeBytes, FromRule::Anyone, &UDP::OnChildProbe);
    set(PacketKind::Introduction, SizeRule::Exact, kEndpointDatagramBytes, FromRule::Anyone, &UDP::OnIntroduction);
    // An earlier version's join probe and request are smaller; their handlers refuse them aloud.
    set(PacketKind::JoinProbe, SizeRule::AtLeast, kEarlierJoinProbeBytes, FromRule::Anyone, &UDP::HandleJoinProbe);
    set(PacketKind::RequestFragment, SizeRule::AtLeast, kEarlierRequestHeaderBytes, FromRule::Anyone,
        &UDP::HandleRequestFragment);
    set(PacketKind::AcceptFragment, SizeRule::Fragment, 0, FromRule::Invited, &UDP::HandleAcceptFragment);
    set(PacketKind::RejectFragment, SizeRule::Fragment, 0, FromRule::Invited, &UDP::HandleAcceptFragment);
    set(PacketKind::JoinRedirect, SizeRule::Exact, kJoinRedirectBytes, FromRule::JoinTarget, &UDP::HandleJoinRedirect);
    set(PacketKind::ChildLinkData, SizeRule::AtLeast, kChildLinkDataHeader, FromRule::Anyone, &UDP::OnChildData);
    set(PacketKind::DisconnectNotice, SizeRule::Exact, kNoticeBytes, FromRule::Parent, &UDP::HandleDisconnectNotice);
    set(PacketKind::LeaveNotice, SizeRule::Exact, kNoticeBytes, FromRule::Anyone, &UDP::HandleLeaveNotice);
    set(PacketKind::ParentLinkData, SizeRule::AtLeast, kParentLinkDataHeader, FromRule::Parent, &UDP::OnParentData);
    set(PacketKind::AddressCheck, SizeRule::Exact, kAddressCheckBytes, FromRule::Asked, &UDP::HandleAddressCheck);
    return rules;
}();

bool UDP::ComesFrom(FromRule rule, const EndpointRecord& sender)
{
    if (rule == FromRule::Anyone) return true;
    if (rule == FromRule::Parent) return sender.SameAs(parent_.Hold()->endpoint);
    if (rule == FromRule::Candidate) return IsCandidate(sender);
    std::lock_guard guard(candidatesLock_);
    const bool invited = sender.SameAs(invitedEndpoint_);
    const bool asked = invited || sender.SameAs(candidates_[std::min<std::uint32_t>(candidateIndex_, kCandidates - 1)]);
    switch (rule) {
    case FromRule::Invited: return invited;
    case FromRule::Asked: return asked;
    case FromRule::JoinTarget: return asked || sender.SameAs(relayEndpoint_);
    default: return false;
    }
}

void UDP::Dispatch(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0 || data[0] >= kKindCount) {
        return;
    }
    const KindRule& rule = kKindRules[data[0]];
    bool sized = false;
    switch (rule.size) {
    case SizeRule::None: return;
    case SizeRule::Exact: sized = size == rule.bytes; break;
    case SizeRule::AtLeast: sized = size >= rule.bytes; break;
    case SizeRule::Fragment: sized = FragmentSizeMatches(static_cast<PacketKind>(data[0]), data, size); break;
    }
    if (sized && ComesFrom(rule.from, sender)) {
        (this->*rule.handle)(sender, data, size);
    }
}

UDP::PeerSlot* UDP::SlotNamedAt(const std::uint8_t* data, std::size_t at) const
{
    const std::uint32_t i = data[at];
    return i < childCount_ ? children_[i].get() : nullptr;
}

void UDP::OnChildProbeAnswer(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    const PeerSlot::Held parent = parent_.Hold();
    // A late answer after the link ended adds nothing to the next link's delay.
    if (parent->IsLink(sender, LoadU32(data + 4), ReadLinkSecret(PacketKind::ChildProbeAnswer, data))) {
        parent->TakeProbeAnswer(LoadU32(data + 8), Now());
    }
}

void UDP::OnParentProbeAnswer(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    PeerSlot* slot = SlotNamedAt(data, 1);
    if (slot == nullptr) return;
    bool first = false;
    {
        const PeerSlot::Held child = slot->Hold();
        // Only an echo of a probe time this node sent on the link since it heard the child, and
        // has not timed yet, is a sample.
        if (child->IsLink(sender, LoadU32(data + 4), ReadLinkSecret(PacketKind::ParentProbeAnswer, data))) {
            first = child->Heard();
            child->TakeProbeAnswer(LoadU32(data + 8), Now());
        }
    }
    if (first) ProbeLinkNow(data[1]);
}

void UDP::OnRelayRequest(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    // Only for a node that proved its address with a join probe of this session, asking with the
    // secret of the attempt that proved it (so no one else can ask in its name), and only towards
    // this node's own children: the relay never sends on a stranger's behalf to anyone else, nor
    // more often than a joining node asks.
    const EndpointRecord target = EndpointRecord::Read(data + 4);
    JoinRecord* record = FindJoinRecord(sender);
    if (record == nullptr || record->probed == 0 || record->probedSecret != ReadShownToRelay(data)) return;
    // The notice carries the child's link secret: the child believes no other.
    const std::optional<std::uint64_t> secret = ConnectedChildSecret(target);
    if (secret && TakeRelay(*record)) {
        Send(target, BuildRelayNotice(sender, *secret, ReadJoinerSecret(PacketKind::RelayRequest, data)));
    }
}

void UDP::OnRelayNotice(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    bool fromConnectedParent;
    {
        const PeerSlot::Held parent = parent_.Hold();
        fromConnectedParent = parent->IsLink(sender, parent->token, ReadLinkSecret(PacketKind::RelayNotice, data));
    }
    // The invitation it asks for is smaller than the notice, and carries the value the joiner asked for.
    if (fromConnectedParent && relayedInvites_.Take(Now(), 1)) {
        Invite(EndpointRecord::Read(data + 4), ReadJoinerSecret(PacketKind::RelayNotice, data));
    }
}

void UDP::OnJoinInvite(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    {
        // Only an invitation of this attempt: a forged or late one moves no join to its sender. A
        // node asked directly carries the secret shown to it; one a relay asked, the value the
        // relay passed on (which answers for nothing else).
        const PeerSlot::Held parent = parent_.Hold();
        const std::uint64_t carried = ReadJoinerSecret(PacketKind::JoinInvite, data);
        if ((parent->state != Searching && parent->state != Joining) ||
            (carried != ShownTo(*parent, sender) &&
             carried != InvitationValueFor(parent->attemptSecret, parent->attemptKey, sender))) {
            return;
        }
    }
    bool changed;
    {
        std::lock_guard guard(candidatesLock_);
        changed = !invitedEndpoint_.SameAs(sender);
        invitedEndpoint_ = sender;
    }
    // The join gets its own attempts, whatever the search took (its request and answer may
    // need a long round trip): counted afresh before the join loop can see it joining.
    if (parent_.Hold()->state == Searching) {
        std::lock_guard guard(candidatesLock_);
        attempts_ = 0;
        // Never past the search's passes and one join's attempts, however often it is invited.
        passLimit_ = std::min(passCeiling_, std::max(passLimit_, passes_ + options_.timing.joinAttempts + 1));
    }
    const PeerSlot::Held parent = parent_.Hold();
    if (changed) {
        // An answer half taken from another candidate cannot be finished by this one.
        parent->ForgetAnswer();
    }
    if (parent->state == Searching) {
        parent->state = Joining;
    }
}

void UDP::OnParentProbe(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    std::uint32_t ownIndex;
    {
        const PeerSlot::Held parent = parent_.Hold();
        // A link this node does not hold (its parent let it go, or the join ended without it)
        // draws no answer; nor does a probe refused as old, whose echo would be timed as new.
        if (!parent->IsLink(sender, LoadU32(data + 4), ReadLinkSecret(PacketKind::ParentProbe, data))) {
            return;
        }
        if (!parent->TakeProbeTime(LoadU32(data + 8), Now(), options_.timing.ProbeClockSlackMs())) return;
        parent->misses = 0;
        if (!ProbeAnswerDue(*parent)) return;
        ownIndex = parent->index;
    }
    Send(sender, BuildParentProbeAnswer(static_cast<std::uint8_t>(ownIndex), LoadU32(data + 4), LoadU32(data + 8),
                                        ReadLinkSecret(PacketKind::ParentProbe, data)));
}

void UDP::OnChildProbe(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    const std::uint32_t token = LoadU32(data + 4);
    const std::uint64_t secret = ReadLinkSecret(PacketKind::ChildProbe, data);
    if (PeerSlot* slot = SlotNamedAt(data, 1)) {
        bool holds = false;
        bool answer = false;
        bool first = false;
        {
            const PeerSlot::Held child = slot->Hold();
            if (child->IsLink(sender, token, secret)) {
                holds = true;
                first = child->Heard();
                child->subtreeFree = LoadU32(data + 12);
                child->freeSlots = LoadU32(data + 8);
                if (child->TakeProbeTime(LoadU32(data + 16), Now(), options_.timing.ProbeClockSlackMs())) {
                    child->misses = 0;
                    answer = ProbeAnswerDue(*child);
                }
            }
        }
        if (holds) {
            if (answer) Send(sender, BuildChildProbeAnswer(token, LoadU32(data + 16), secret));
            if (first) ProbeLinkNow(data[1]);
            return;
        }
    }
    // This node holds no such link: it ended, another child took its slot, or this program
    // is not the one the link was made with. The prober learns it now, not once its own
    // probes run out; the notice names only the probe's link, with the secret the probe carried,
    // which the prober believes only if it is its link's (a probe that names the wrong slot of a
    // link that runs, or its token with another secret, ends nothing). It is smaller than the
    // probe, and paced.
    if (!HoldsChildLink(sender, token) && EndNoticeDue(sender, secret)) {
        Send(sender, BuildDisconnectNotice(token, false, secret));
    }
}

void UDP::OnIntroduction(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    const EndpointRecord named = EndpointRecord::Read(data + 4);
    switch (static_cast<IntroductionStep>(data[1])) {
    case IntroductionStep::Introduce: {
        // From the parent of a running link, or from the node this one is joining, carrying the
        // link's secret or the one the attempt showed the sender: a greeting is no larger than the
        // introduction, and paced.
        const std::uint64_t secret = ReadLinkSecret(PacketKind::Introduction, data);
        bool trusted;
        bool joining;
        {
            const PeerSlot::Held parent = parent_.Hold();
            trusted = parent->IsLink(sender, parent->token, secret);
            joining = (parent->state == Searching || parent->state == Joining) && secret == ShownTo(*parent, sender);
        }
        if (!trusted) trusted = joining && ComesFrom(FromRule::Asked, sender);
        if (trusted && greetings_.Take(Now(), 1)) {
            // The node named greets this one in turn: only its greeting is reported.
            ExpectGreeting(named, sender);
            Send(named, BuildEndpointDatagram(PacketKind::Introduction,
                                              static_cast<std::uint8_t>(IntroductionStep::Greet), sender, 0));
        }
        return;
    }
    case IntroductionStep::Greet: {
        // The report goes to the node whose introduction named the greeter: that node decides
        // whether this one is reachable (to invite it, or to list it in a redirect).
        const std::optional<EndpointRecord> introducer = TakeExpectedGreeting(sender);
        if (!introducer || !reports_.Take(Now(), 1)) return;
        // It carries what only this node and the introducer know: their link's secret, or the
        // secret this node's attempt showed the introducer.
        std::uint64_t secret;
        {
            const PeerSlot::Held parent = parent_.Hold();
            secret = parent->IsLink(*introducer, parent->token, parent->linkSecret) ? parent->linkSecret
                                                                                    : ShownTo(*parent, *introducer);
        }
        Send(*introducer, BuildEndpointDatagram(PacketKind::Introduction,
                                                static_cast<std::uint8_t>(IntroductionStep::Report), sender, secret));
        return;
    }
    case IntroductionStep::Report: {
        // Only in the reporter's own name. A child's report carries its link's secret and marks
        // its link, for as long as the link lives: the records of addresses that probed are
        // forgotten, a child's reach is not. A joiner's carries the secret its proven probe showed
        // and marks its record. A stranger's report, or one forged in another's name, marks nothing.
        const std::uint64_t secret = ReadLinkSecret(PacketKind::Introduction, data);
        if (MarkChildReachable(sender, secret)) return;
        JoinRecord* record = FindJoinRecord(sender);
        if (record != nullptr && record->probed != 0 && record->probedSecret == secret) record->introduced = 1;
        return;
    }
    }
}

void UDP::OnParentData(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size)
{
    const std::size_t header = kParentLinkDataHeader;
    bool first = false;
    if (TakesData(parent_, sender, LoadU32(data + 1), ReadLinkSecret(PacketKind::ParentLinkData, data), first)) {
        if (IUDPReceiveCallback* callback = Callback()) {
            callback->OnReceiveFromParent(data + header, static_cast<std::uint32_t>(size - header));
        }
    }
}

void UDP::OnChildData(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size)
{
    const std::size_t header = kChildLinkDataHeader;
    PeerSlot* slot = SlotNamedAt(data, 1);
    bool first = false;
    if (slot != nullptr && TakesData(*slot, sender, LoadU32(data + 2), ReadLinkSecret(PacketKind::ChildLinkData, data), first)) {
        if (first) ProbeLinkNow(data[1]);
        if (IUDPReceiveCallback* callback = Callback()) {
            callback->OnReceiveFromChild(data[1], data + header, static_cast<std::uint32_t>(size - header));
        }
    }
}

void UDP::HandleAddressCheck(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    const JoinProof proof = ReadAddressCheck(data);
    {
        const PeerSlot::Held parent = parent_.Hold();
        // Only a check that answers this attempt: it carries the attempt's own secret.
        if ((parent->state != Searching && parent->state != Joining) || LoadU32(data + 4) != parent->token ||
            proof.attemptSecret != ShownTo(*parent, sender)) {
            return;
        }
    }
    std::lock_guard guard(candidatesLock_);
    heldProof_ = proof;
    proofIssuer_ = sender;
}

void UDP::HandleJoinProbe(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t n = childCount_;
    if (n == 0 || ReadSessionId(data) != sessionId_) {
        return;
    }
    if (size == kEarlierJoinProbeBytes) {
        RefuseEarlierJoin(sender);
        return;
    }
    // Sizes between the earlier and this version's hold no whole proof: nothing is read of them.
    if (size != kJoinProbeBytes || data[17] != kKeyedForm) {
        return;
    }
    const std::uint32_t token = LoadU32(data + 20);
    const JoinProof proof = ReadProbeProof(data);
    if (!AddressProven(sender, token, proof)) {
        return;
    }
    // A ticket half its life old is renewed, so the request that follows still proves the address.
    if (Now() - proof.ticket.issuedAt > options_.timing.proofLifetimeMs / 2) {
        Send(sender, BuildAddressCheck(token, JoinProof{proof.attemptSecret,
                                                        addressProof_.Issue(sender, token, proof.attemptSecret, Now())}));
    }
    bool holdsOldLink = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const PeerSlot::Held child = children_[i]->Hold();
        if (child->state == Connected && child->endpoint.SameAs(sender)) {
            if (child->token == token) {
                return;  // already this node's child
            }
            holdsOldLink = true;
        }
    }
    JoinRecord& prober = TouchJoinRecord(sender);
    prober.probed = 1;
    prober.probedSecret = proof.attemptSecret;
    ProofRoundTrip(prober, token, proof.ticket);
    if (!TakeProbeAnswer(prober)) {
        return;
    }
    if (holdsOldLink) {
        // The socket of a link that still runs joins anew: its request has that link asked
        // whether it still runs, and frees the slot when it does not, even when no other is free.
        Invite(sender, proof.attemptSecret);
        return;
    }
    std::uint32_t connected = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        EndpointRecord childEndpoint;
        std::uint64_t childSecret;
        {
            const PeerSlot::Held child = children_[i]->Hold();
            if (child->state != Connected) {
                continue;
            }
            childEndpoint = child->endpoint;
            childSecret = child->linkSecret;
        }
        ++connected;
        JoinRecord& record = TouchJoinRecord(sender);
        record.joinProbeCount += 1;
        Send(sender, BuildEndpointDatagram(PacketKind::Introduction, 0, childEndpoint, proof.attemptSecret));
        Send(childEndpoint, BuildEndpointDatagram(PacketKind::Introduction, 0, sender, childSecret));
    }
    if (connected < n) {
        if (connected == 0 || connected != n - 1) {
            Invite(sender, proof.attemptSecret);
            return;
        }
        const JoinRecord& record = TouchJoinRecord(sender);
        if (record.introduced != 0) {
            Invite(sender, proof.attemptSecret);
            return;
        }
        if (record.joinProbeCount < 8) {
            return;
        }
    }

    // Redirect: the reachable children with room, the fullest subtree that still has room first.
    std::vector<std::uint32_t> chosen;
    const std::uint32_t most = std::min<std::uint32_t>(kRedirectListed, n);
    while (chosen.size() < most) {
        std::uint32_t bestFree = 0;
        std::uint32_t bestSubtree = std::numeric_limits<std::uint32_t>::max();
        std::int64_t f = -1;
        std::int64_t j = -1;
        for (std::uint32_t i = 0; i < n; ++i) {
            const PeerSlot::Held child = children_[i]->Hold();
            if (std::find(chosen.begin(), chosen.end(), i) != chosen.end() || child->state != Connected ||
                child->reachable == 0) {
                continue;
            }
            if (child->freeSlots >= bestFree) {
                bestFree = child->freeSlots;
                f = i;
                if (child->subtreeFree > 0 && child->subtreeFree < bestSubtree) {
                    bestSubtree = child->subtreeFree;
                    j = i;
                }
            }
        }
        const std::int64_t choice = j >= 0 ? j : f;
        if (choice < 0) {
            break;
        }
        chosen.push_back(static_cast<std::uint32_t>(choice));
    }
    if (chosen.empty()) {
        return;
    }
    {
        const PeerSlot::Held first = children_[chosen.front()]->Hold();
        if (first->freeSlots > 0) first->freeSlots -= 1;
        if (first->subtreeFree > 0) first->subtreeFree -= 1;
    }
    std::vector<EndpointRecord> listed;
    for (const std::uint32_t i : chosen) {
        listed.push_back(children_[i]->Hold()->endpoint);
    }
    Send(sender, BuildJoinRedirect(sender, listed, proof.attemptSecret));
}

bool UDP::TakeRelay(JoinRecord& asker)
{
    const TransportTiming& timing = options_.timing;
    const std::uint32_t now = Now();
    if (!asker.relays) asker.relays.emplace(timing.relaysSavedPerSender, 1, timing.joinPauseMs);
    return asker.relays->Take(now, 1) && relayNotices_.Take(now, 1);
}

bool UDP::EndNoticeDue(const EndpointRecord& sender, std::uint64_t secret)
{
    const TransportTiming& timing = options_.timing;
    const std::uint32_t now = Now();
    bool made = false;
    // An address probed in many made-up links' names is sent no more than its own pace allows.
    std::optional<Pace>& to = endNoticesTo_.Touch(sender, made);
    if (!to) to.emplace(timing.endNoticesSavedPerEndpoint, 1, timing.endNoticeEndpointIntervalMs);
    if (!to->Has(now, 1)) return false;
    std::optional<Pace>& link = endNotices_.Touch({sender, secret}, made);
    if (!link) link.emplace(timing.endNoticesSavedPerLink, 1, timing.endNoticeLinkIntervalMs);
    return link->Take(now, 1) && to->Take(now, 1);
}

bool UDP::ProbeAnswerDue(PeerFields& link)
{
    const TransportTiming& timing = options_.timing;
    if (!link.probeAnswers) link.probeAnswers.emplace(timing.probeAnswersSaved, 1, timing.ProbeAnswerIntervalMs());
    return link.probeAnswers->Take(Now(), 1);
}

void UDP::ExpectGreeting(const EndpointRecord& from, const EndpointRecord& introducer)
{
    const std::uint32_t now = Now();
    const TransportTiming& timing = options_.timing;
    std::erase_if(expectedGreetings_, [&](const auto& entry) { return now - entry.second.at > timing.greetingLifetimeMs; });
    if (!expectedGreetings_.contains(from) && expectedGreetings_.size() >= std::max<std::uint32_t>(timing.greetingsExpected, 1)) {
        expectedGreetings_.erase(std::max_element(expectedGreetings_.begin(), expectedGreetings_.end(),
                                                  [&](const auto& a, const auto& b) { return now - a.second.at < now - b.second.at; }));
    }
    expectedGreetings_[from] = ExpectedGreeting{now, introducer};
}

std::optional<EndpointRecord> UDP::TakeExpectedGreeting(const EndpointRecord& from)
{
    const auto found = expectedGreetings_.find(from);
    if (found == expectedGreetings_.end()) {
        return std::nullopt;
    }
    const ExpectedGreeting expected = found->second;
    expectedGreetings_.erase(found);
    if (Now() - expected.at > options_.timing.greetingLifetimeMs) return std::nullopt;
    return expected.introducer;
}

bool UDP::TakeProbeAnswer(JoinRecord& prober)
{
    const TransportTiming& timing = options_.timing;
    const std::uint32_t now = Now();
    if (!prober.probeAnswers) prober.probeAnswers.emplace(timing.joinProbesSaved, 1, timing.joinProbeIntervalMs);
    if (!probeAnswers_) probeAnswers_.emplace(timing.joinProbesSavedByNode, 1, timing.joinProbeNodeIntervalMs);
    return prober.probeAnswers->Take(now, 1) && probeAnswers_->Take(now, 1);
}

void UDP::HandleRequestFragment(const EndpointRecord& sender, const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t n = childCount_;
    if (n == 0 || ReadSessionId(data) != sessionId_) {
        return;
    }
    if (data[17] != kKeyedForm) {
        RefuseEarlierJoin(sender);
        return;
    }
    if (!FragmentSizeMatches(PacketKind::RequestFragment, data, size)) {
        return;
    }
    const FragmentFields f = ReadFragmentFields(PacketKind::RequestFragment, data);
    if (!IsWellFormedPiece(f.offset, f.end, f.total, f.index, f.count)) {
        return;
    }
    // Nothing else is done for an address until it echoes a ticket sent there for this attempt.
    const JoinClaim claim = ReadJoinClaim(data);
    if (!AddressProven(sender, f.token, claim.proof)) {
        return;
    }
    // A sender that holds a slot with this attempt only ever hears its answer again.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t state;
        {
            const PeerSlot::Held child = children_[i]->Hold();
            if (child->token != f.token || !child->endpoint.SameAs(sender) ||
                child->attemptSecret != claim.proof.attemptSecret) {
                continue;
            }
            state = child->state;
        }
        if (state == Connected || state == Rejected) {
            RepeatAnswer(i, static_cast<PeerState>(state));
        }
        return;
    }
    // A late copy of an attempt older than one taken from the same endpoint, whatever ended that
    // one's slot since.
    if (IsOlderAttempt(sender, f.token, claim.proof.ticket.issuedAt)) {
        return;
    }
    // The request is put together apart and takes a slot only once whole, so requests that
    // never finish cannot hold the slots, and every slot taken is asked about.
    if (f.count == 1) {
        halfOpen_.erase(sender);
        HalfOpenJoin whole;
        whole.request.Add(f);
        ClaimSlot(sender, whole, claim);
        return;
    }
    HalfOpenJoin* join = HalfOpenFor(sender, f);
    // A whole request that found no free slot tries again with the next repeat.
    if (join->request.Add(f) && ClaimSlot(sender, *join, claim)) {
        halfOpen_.erase(sender);
    }
}

UDP::HalfOpenJoin* UDP::HalfOpenFor(const EndpointRecord& sender, const FragmentFields& f)
{
    const std::uint32_t now = Now();
    const TransportTiming& timing = options_.timing;
    std::erase_if(halfOpen_, [&](const auto& entry) { return now - entry.second.started > timing.halfOpenLifetimeMs; });
    if (const auto found = halfOpen_.find(sender); found != halfOpen_.end()) {
        if (found->second.request.Holds(f)) {
            return &found->second;
        }
        halfOpen_.erase(found);  // a new attempt of the same node replaces its old one
    }
    // Room is made by forgetting the oldest, of the sender's address first: a joining node
    // sends its pieces together, so a flood has to outpace that to push it out.
    const auto oldestOf = [&](auto belongs) {
        auto oldest = halfOpen_.end();
        std::size_t count = 0;
        for (auto it = halfOpen_.begin(); it != halfOpen_.end(); ++it) {
            if (!belongs(it->first)) continue;
            ++count;
            if (oldest == halfOpen_.end() || now - it->second.started > now - oldest->second.started) oldest = it;
        }
        return std::pair(oldest, count);
    };
    if (const auto [oldest, count] = oldestOf([&](const EndpointRecord& e) { return e.SameAddress(sender); });
        count >= timing.halfOpenPerAddress && oldest != halfOpen_.end()) {
        halfOpen_.erase(oldest);
    }
    if (const auto [oldest, count] = oldestOf([](const EndpointRecord&) { return true; });
        count >= timing.halfOpenLimit && oldest != halfOpen_.end()) {
        halfOpen_.erase(oldest);
    }
    HalfOpenJoin& join = halfOpen_[sender];
    join.started = now;
    join.request.Clear();
    return &join;
}

std::optional<std::uint32_t> UDP::ContinuedSlot(const EndpointRecord& sender, const JoinClaim& claim, bool& wasConnected)
{
    wasConnected = false;
    if (claim.endedSecret == 0) {
        return std::nullopt;
    }
    const std::uint32_t n = childCount_;
    for (std::uint32_t i = 0; i < n; ++i) {
        const PeerSlot::Held child = children_[i]->Hold();
        // The same program joins from the socket it had: a link of another endpoint, or one
        // that never reached Connected, is not the one it names.
        if (!child->linked || child->state == Pending || !child->endpoint.SameAs(sender) ||
            child->linkSecret != claim.endedSecret) {
            continue;
        }
        if (child->state == Connected) {
            child->state = Closed;
            wasConnected = true;
        }
        return i;
    }
    return std::nullopt;
}

void UDP::EndHeldSlot(const EndpointRecord& sender, std::uint32_t token)
{
    const std::uint32_t n = childCount_;
    for (std::uint32_t i = 0; i < n; ++i) {
        bool tell = false;
        {
            const PeerSlot::Held child = children_[i]->Hold();
            if (!child->endpoint.SameAs(sender) || child->token == token ||
                (child->state != Connected && child->state != Pending)) {
                continue;
            }
            if (child->state == Connected) {
                child->state = Closed;
                tell = true;
            } else {
                tell = CloseUnanswered(*child);
            }
        }
        if (tell) {
            if (IUDPReceiveCallback* callback = Callback()) {
                callback->OnDisconnectChild(i);
            }
        }
    }
}

bool UDP::ClaimSlot(const EndpointRecord& sender, const HalfOpenJoin& join, const JoinClaim& claim)
{
    const std::uint32_t n = childCount_;
    // The owner builds the table of every request it is handed before its script sees it: a
    // sender, and all senders together, hand over only so many. An endpoint the node invited has
    // an allowance of its own first, and a sender's own turn is spent only when it is served.
    const std::uint32_t now = Now();
    JoinRecord& record = TouchJoinRecord(sender);
    Pace& own = record.requests;
    if (!own.Has(now, 1) ||
        !((WasInvited(sender) && invitedRequestAllowance_.Take(now, 1)) || requestAllowance_.Take(now, 1))) {
        return false;
    }
    own.Take(now, 1);
    // The round trip the join showed stands for the link's until its probes time one.
    const std::uint32_t joinRoundTrip = ProofRoundTrip(record, join.request.Token(), claim.proof.ticket);
    // Decided before a slot is taken: the continued link may be the very slot claimed.
    bool continuedRan = false;
    const std::optional<std::uint32_t> continued = ContinuedSlot(sender, claim, continuedRan);
    if (continuedRan) {
        // As if its leave notice had come: its late datagrams and resends end here.
        if (IUDPReceiveCallback* callback = Callback()) {
            callback->OnDisconnectChild(*continued);
        }
    }
    // One program, one slot: the address proved it hears there, so its other links are left.
    EndHeldSlot(sender, join.request.Token());
    // A closed slot first: a rejected one keeps its answer for the rejected node's repeats, which
    // then cost the owner nothing.
    for (std::uint32_t k = 0; k < 2 * n; ++k) {
        const std::uint32_t i = k % n;
        {
            const PeerSlot::Held free = children_[i]->Hold();
            if (free->state != (k < n ? Closed : Rejected)) {
                continue;
            }
            free->linked = false;
            free->continues = continued.has_value();
            free->continuedSlot = continued.value_or(0);
            free->endpoint = sender;
            free->index = i;
            free->token = join.request.Token();
            free->attemptSecret = claim.proof.attemptSecret;
            free->linkSecret = 0;
            free->freeSlots = 0;
            free->subtreeFree = 0;
            free->misses = 0;
            free->ForgetDelay();
            free->joinRoundTrip = joinRoundTrip;
            free->value = join.request.Value();
            free->requestData = join.request.Bytes();
            free->answerRepeated = false;
            free->asked = Callback() != nullptr;
            free->state = Pending;
        }
        bool made = false;
        TakenAttempts& taken = takenAttempts_.Touch(sender, made);
        taken.Handed(join.request.Token());
        taken.Took(join.request.Token(), now);
        if (IUDPReceiveCallback* callback = Callback()) {
            const std::vector<std::uint8_t>& request = join.request.Bytes();
            callback->OnConnectRequest(i, join.request.Value(), request.data(), static_cast<std::uint32_t>(request.size()));
        }
        return true;
    }
    return false;
}

void UDP::HandleAcceptFragment(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    const auto kind = static_cast<PacketKind>(data[0]);
    const FragmentFields f = ReadFragmentFields(kind, data);
    if (!IsWellFormedPiece(f.offset, f.end, f.total, f.index, f.count)) {
        return;
    }
    std::vector<std::uint8_t> reply;
    std::uint32_t ownIndex = 0;
    {
        const PeerSlot::Held parent = parent_.Hold();
        if (parent->state != Joining) {
            return;
        }
        const bool accepting = kind == PacketKind::AcceptFragment;
        // Only this join's own answer counts: it carries the secret the attempt showed its sender
        // (and an acceptance the token it was asked with), which only that node heard.
        if ((accepting && f.token != parent->token) || ReadAnsweredSecret(kind, data) != ShownTo(*parent, sender)) {
            return;
        }
        FragmentAssembly& answer = accepting ? parent->acceptance : parent->rejection;
        if (!answer.Add(f)) {
            return;
        }
        if (accepting) {
            parent->endpoint = sender;
            parent->token = f.token;
            parent->index = data[1];
            parent->misses = 0;
            parent->state = Connected;
            parent->Linked(ReadContinues(data));
            // The acceptance is the parent heard on the link: it held the link when it sent it.
            parent->Heard();
            // The join's round trip: from its first request to the node that accepted it.
            parent->joinRoundTrip.reset();
            if (parent->joinAskedAt) parent->joinRoundTrip = Now() - *parent->joinAskedAt;
            parent->linkSecret = ReadAcceptedLinkSecret(data);
            parent->lastLinkSecret = parent->linkSecret;
            ownIndex = data[1];
        } else {
            parent->state = Rejected;
        }
        reply = answer.Bytes();
    }
    IUDPReceiveCallback* callback = Callback();
    if (callback == nullptr) {
        return;
    }
    if (kind == PacketKind::AcceptFragment) {
        callback->OnConnectComplete(ownIndex, f.value, reply.data(), static_cast<std::uint32_t>(reply.size()));
    } else {
        callback->OnConnectReject(f.value, reply.data(), static_cast<std::uint32_t>(reply.size()));
    }
}

void UDP::HandleJoinRedirect(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    const std::int32_t listedCount = static_cast<std::int32_t>(LoadU32(data + 4));
    const std::uint32_t c = static_cast<std::uint32_t>(std::clamp<std::int32_t>(listedCount, 0, kRedirectListed));
    std::array<EndpointRecord, kCandidates> listed{};
    for (std::uint32_t i = 0; i < c; ++i) {
        listed[i] = EndpointRecord::Read(data + 36 + i * EndpointRecord::kBytes);
        // Only IPv4 peers can be probed; a list naming anything else is not from a peer.
        if (!listed[i].IsIpv4() || listed[i].Port() == 0) {
            return;
        }
    }
    {
        const PeerSlot::Held parent = parent_.Hold();
        // Only a redirect that answers this attempt's probe moves the join.
        if ((parent->state != Searching && parent->state != Joining) ||
            ReadAnsweredSecret(PacketKind::JoinRedirect, data) != ShownTo(*parent, sender)) {
            return;
        }
        parent->state = Searching;
    }
    std::lock_guard guard(candidatesLock_);
    relayEndpoint_ = sender;
    if (c == 0) {
        return;  // nothing to probe instead: keep the present candidates
    }
    for (std::uint32_t i = 0; i < c; ++i) {
        if (listed[i].SameAs(invitedEndpoint_)) {
            return;
        }
    }
    std::copy(listed.begin(), listed.begin() + c, candidates_.begin());
    candidateCount_ = c;
    candidateIndex_ = 0;
    attempts_ = 0;
}

void UDP::HandleDisconnectNotice(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    {
        const PeerSlot::Held parent = parent_.Hold();
        // Once per loss of the parent: repeats of the notice find the link closed.
        if (!parent->IsLink(sender, LoadU32(data + 4), ReadLinkSecret(PacketKind::DisconnectNotice, data))) {
            return;
        }
        parent->state = Closed;
    }
    if (IUDPReceiveCallback* callback = Callback()) {
        callback->OnDisconnectParent();
    }
}

void UDP::HandleLeaveNotice(const EndpointRecord& sender, const std::uint8_t* data, std::size_t)
{
    const std::uint32_t i = data[8];
    if (i >= childCount_) return;
    {
        const PeerSlot::Held child = children_[i]->Hold();
        // Only a link's own end leaves it: a joiner whose request the owner still weighs has no
        // link secret yet, and its slot ends with its probes' misses.
        if (!child->IsLink(sender, LoadU32(data + 4), ReadLinkSecret(PacketKind::LeaveNotice, data))) {
            return;
        }
        child->state = Closed;
    }
    if (IUDPReceiveCallback* callback = Callback()) {
        callback->OnDisconnectChild(i);
    }
}

}  // namespace GX4
