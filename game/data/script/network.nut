// The network demo, run by boot.nut when VIREO_ROLE names a role (`scripts/play server`,
// `scripts/play client` and `scripts/play spectator` set it). Two players move with the arrow keys in lockstep; the server streams the match and
// the spectator replays it. Every 600 steps each instance prints the step and a digest of the
// played input words, which must agree between instances.

const kPort = 7320;
const kGameName = "vireo-demo";

keys <- orrery.InputSingle();
keys.SetDeviceAssignDefault(-1);
positions <- [[0, 0], [0, 0]];
step <- 0;
digest <- 0x811C9DC5;
link <- "waiting";
// The tick of the client's next join attempt, 0 while none is due.
retryAt <- 0;
// The tick the running join attempt began; what ended the last one, shown while the next runs.
joinedAt <- 0;
lastProblem <- "";
// A join the server has not answered for this long says so, a retry as well as the first (the
// attempt itself goes on: the transport gives up only after about 34 s).
const kQuietTicks = 190;
// The delay a node reports until it has measured one.
const kNoDelay = 0x0FFFFFFF;
// The parent link's state after a join that nobody answered (GetConnectState).
const kJoinTimedOut = 7;

// The word a device played this step, as the recorder packs it.
function PlayedWord(device) {
    local word = 0;
    if (device.x < 0) word = word | 1;
    if (device.x > 0) word = word | 2;
    if (device.y < 0) word = word | 4;
    if (device.y > 0) word = word | 8;
    if (device.b0 > 0) word = word | 16;
    return word;
}

// A new match starts from the first step on every node, also after a rejoin.
function ResetMatch() {
    ::positions = [[0, 0], [0, 0]];
    ::step = 0;
    ::digest = 0x811C9DC5;
}

function Step() {
    foreach (i, device in net.device) {
        device.Update();
        local word = PlayedWord(device);
        digest = ((digest ^ word) * 16777619) & 0xFFFFFFFF;
        if (i < 2) {
            positions[i][0] += (word & 2 ? 1 : 0) - (word & 1 ? 1 : 0);
            positions[i][1] += (word & 8 ? 1 : 0) - (word & 4 ? 1 : 0);
        }
    }
    step++;
    if (step % 600 == 0) {
        local line = format("step %d digest %08X\n", step, digest);
        local bytes = blob(line.len());
        foreach (c in line) bytes.writen(c, 'b');
        stdout.writeblob(bytes);
        stdout.flush();
    }
}

// Connect fails at once when the join cannot even begin (the address does not resolve, the
// node is not set up): the title says so, and it tries again later as after a rejection.
function ConnectToServer() {
    ::retryAt = 0;
    if (::net.Connect("127.0.0.1", kPort, {game = kGameName, role = ::role})) {
        ::link = "joining";
        ::joinedAt = ::ticks;
    } else {
        TryAgainLater("cannot connect");
    }
}

// The join failed or the link ended: the title says why, and the client tries again.
function TryAgainLater(why) {
    ::links++;
    ::helloAt = 0;
    ::link = why;
    ::lastProblem = why;
    ::retryAt = ::ticks + 120;
}

// What the title says of the link: a join that goes unanswered says so, after a retry first
// saying what ended the last attempt.
function LinkText() {
    if (::link != "joining")
        return ::link;
    if (::ticks - ::joinedAt >= kQuietTicks)
        return "joining, no answer from the server yet";
    if (::lastProblem != "")
        return "joining again (last time: " + ::lastProblem + ")";
    return ::link;
}

// The client's hello asks the server to begin the match. A false answer says only that no
// acknowledgement came (the server may well have taken it, and begun): the client asks again a
// second later while the link stands, and meanwhile plays as soon as the server's match runs.
// Answers of an earlier link count for nothing.
links <- 0;
helloAt <- 0;
function SayHello() {
    ::helloAt = 0;
    local sentOn = ::links;
    ::net.SendToParentAsync({hello = 1}, function(ok) {
        if (sentOn != ::links || !Joined())
            return;
        if (ok) {
            ::link = "playing";
        } else if (::link != "playing") {
            ::link = "no answer yet, asking again";
            ::helloAt = ::ticks + 60;
        }
    });
}

// Whether the client holds a link to the server (joined, asking or playing).
function Joined() {
    return ::link == "joined" || ::link == "playing" || ::link == "no answer yet, asking again";
}

// A spectator watches each match the server plays while it is there: each from its first step,
// and once one is over and played to its last step, it waits for the next (the node skips the
// match it watched to its end).
matchOver <- false;
function WatchNextMatch() {
    ::matchOver = false;
    ::net.BeginStreamingPlay(function() {
        ResetMatch();
        ::link = "watching";
    }, function() {
        ::link = "match over";
        ::matchOver = true;
    });
}

if (role == "server") {
    net <- orrery.NetworkServer();
    net.Init(kPort, 3);
    // Players take child slot 0; spectators are turned away until a player is there. A refusal
    // says why, so that the client tells it from a join nobody answered.
    net.ConnectRequest = function(childIndex, value, request, reply) {
        if (!("game" in request) || request.game != kGameName || !("role" in request)) {
            reply.reason <- "another game";
            return false;
        }
        if (request.role == "client") {
            if (childIndex != 0)
                reply.reason <- "a player is already there";
            return childIndex == 0;
        }
        if (request.role == "spectator" && childIndex != 0 && ::link == "playing")
            return true;
        reply.reason <- request.role == "spectator" ? "no match to watch yet" : "unknown role";
        return false;
    };
    // The player's leaving ends the match, and its stream with it: a spectator that holds the
    // match to its last step is told it is over, and waits for the next.
    net.DisconnectChild = function(childIndex) {
        if (childIndex == 0) {
            ::net.EndStreaming();
            ::link = "player left";
        }
    };
    net.ReceiveFromChild = function(childIndex, table) {
        if (childIndex == 0 && ::link != "playing") {
            // The player is in: start the match and stream it.
            ResetMatch();
            ::net.BeginSyncInput(::keys, 2, false);
            ::net.recorder.userdata.game <- kGameName;
            ::net.BeginStreaming();
            ::link = "playing";
        }
    };
} else {
    net <- orrery.NetworkClient();
    net.Init(0, 1);
    net.ConnectComplete = function(ownIndex, value, reply) {
        ::links++;
        ::link = "joined";
        ::lastProblem = "";
        ResetMatch();
        if (::role == "client") {
            ::net.BeginSyncInput(::keys, 2, false);
            SayHello();
        } else {
            WatchNextMatch();
        }
    };
    // A join nobody answered ends as a rejection too, with value 1 and no reply, and leaves the
    // link timed out; the server's own refusals always give a reason.
    net.ConnectReject = function(value, reply) {
        if ("reason" in reply)
            TryAgainLater("turned away: " + reply.reason);
        else if (::net.GetConnectState() == kJoinTimedOut || (value == 1 && reply.len() == 0))
            TryAgainLater("no answer from the server");
        else
            TryAgainLater("turned away");
    };
    // A restarted server takes the client again.
    net.DisconnectParent = function() { TryAgainLater("server gone"); };
    ConnectToServer();
}

orrery.SetGlobalUpdateFunction(function() {
    ::ticks++;
    if (orrery.IsKeyDown(kEscapeKey))
        ExitGame();
    if (::role != "server" && ::retryAt > 0 && ::ticks >= ::retryAt)
        ConnectToServer();
    keys.Update();
    if (::role == "spectator") {
        local played = false;
        while (net.StreamingPlay()) {
            Step();
            played = true;
        }
        if (::matchOver && ::link == "match over" && !played)
            WatchNextMatch();
    } else if (::role == "server" ? ::link == "playing" : Joined()) {
        if (::role != "server" && ::helloAt > 0 && ::ticks >= ::helloAt)
            SayHello();
        // A client follows the match the server began, whatever became of its hello.
        while (net.SyncInput()) {
            Step();
            ::link = "playing";
        }
    }
    local delay = ::role == "server" ? net.GetInputDelay(1) : net.GetInputDelay(0);
    local delayText = delay >= kNoDelay ? "-" : delay.tostring();
    SetWindowText(format("Vireo %s | %s | delay %s | step %d | p1 %d,%d | p2 %d,%d", ::role, LinkText(), delayText,
                         ::step, positions[0][0], positions[0][1], positions[1][0], positions[1][1]));
});
