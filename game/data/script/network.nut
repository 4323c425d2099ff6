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
retryAt <- 0;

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
    if (net.Connect("127.0.0.1", kPort, {game = kGameName, role = role})) {
        link = "joining";
    } else {
        link = "cannot connect";
        retryAt = ticks + 120;
    }
}

if (role == "server") {
    net <- orrery.NetworkServer();
    net.Init(kPort, 3);
    // Players take child slot 0; spectators are turned away until a player is there.
    net.ConnectRequest = function(childIndex, value, request, reply) {
        if (!("game" in request) || request.game != kGameName || !("role" in request))
            return false;
        if (request.role == "client")
            return childIndex == 0;
        return request.role == "spectator" && childIndex != 0 && ::link == "playing";
    };
    net.DisconnectChild = function(childIndex) {
        if (childIndex == 0)
            ::link = "player left";
    };
    net.ReceiveFromChild = function(childIndex, table) {
        if (childIndex == 0 && ::link != "playing") {
            // The player is in: start the match and stream it.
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
        ::link = "joined";
        if (::role == "client") {
            ::net.BeginSyncInput(::keys, 2, false);
            ::net.SendToParentAsync({hello = 1}, function(ok) { ::link = ok ? "playing" : "no answer"; });
        } else {
            ::net.BeginStreamingPlay(function() { ::link = "watching"; }, function() { ::link = "match over"; });
        }
    };
    net.ConnectReject = function(value, reply) {
        ::link = "turned away";
        ::retryAt = ::ticks + 120;
    };
    net.DisconnectParent = function() { ::link = "server gone"; };
    ConnectToServer();
}

orrery.SetGlobalUpdateFunction(function() {
    ::ticks++;
    if (orrery.IsKeyDown(kEscapeKey))
        ExitGame();
    if (::role != "server" && (::link == "turned away" || ::link == "cannot connect") && ::ticks >= ::retryAt)
        ConnectToServer();
    keys.Update();
    if (::role == "spectator") {
        while (net.StreamingPlay())
            Step();
    } else if (::link == "playing") {
        while (net.SyncInput())
            Step();
    }
    local delay = ::role == "server" ? net.GetInputDelay(1) : net.GetInputDelay(0);
    SetWindowText(format("Vireo %s | %s | delay %d | step %d | p1 %d,%d | p2 %d,%d", ::role, ::link, delay,
                         ::step, positions[0][0], positions[0][1], positions[1][0], positions[1][1]));
});
