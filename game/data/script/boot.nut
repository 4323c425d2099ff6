// The demo game's entry point: names the window, shows the title screen (the layout document
// data/layout/title.zan, written by the build) and ticks. On the title, Up and Down move through
// the menu and Enter chooses; "はじめる" starts the playable scene, from which Escape comes back
// to the title. Escape on the title, "おわる" or closing the window end the game.

SetWindowText("Vireo");
libzan.Notice("Vireo demo: booted.\n");

ticks <- 0;

const kEscapeKey = 1;
const kEnterKey = 28;
const kUpKey = 200;
const kDownKey = 208;

// The title document's table: while a root slot holds it the document plays; dropping it
// retires the document.
title <- null;
playing <- false;
held <- {};

// True on the tick a key goes down.
function Pressed(key) {
    local down = orrery.IsKeyDown(key);
    local was = key in ::held && ::held[key];
    ::held[key] <- down;
    return down && !was;
}

function ShowTitle() {
    ::title = libzan.LoadZan("data/layout/title.zan");
    ::title.pl.BeginStage(0);
    libzan.SetFocus(::title);
}

// The menu's "はじめる": the title goes, the playable scene starts. The focus still names the
// title's table, so dropping the table alone would not retire it: the documents are cleared.
function BeginPlay() {
    ::title = null;
    libzan.ClearZan();
    ::playing = true;
}

function EndPlay() {
    ::playing = false;
    ShowTitle();
}

function UpdateGame() {
    local escape = Pressed(kEscapeKey);
    local enter = Pressed(kEnterKey);
    local up = Pressed(kUpKey);
    local down = Pressed(kDownKey);
    if (::playing) {
        if (escape)
            EndPlay();
        return;
    }
    if (escape)
        ExitGame();
    else if (up)
        libzan.OnPrevItem();
    else if (down)
        libzan.OnNextItem();
    else if (enter)
        libzan.OnOK();
}

orrery.SetGlobalUpdateFunction(function() {
    ::ticks++;
    UpdateGame();
});

// Network demo: `scripts/play server`, `scripts/play client` and `scripts/play spectator` set
// VIREO_ROLE. Two players move with the arrow keys in lockstep; the server streams the match and
// the spectator replays it. Every 600 steps each instance prints the step and a digest of the
// played input words, which must agree between instances.
role <- getenv("VIREO_ROLE");
if (role != "server" && role != "client" && role != "spectator")
    ShowTitle();
if (role == "server" || role == "client" || role == "spectator") {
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

    function ConnectToServer() {
        net.Connect("127.0.0.1", kPort, {game = kGameName, role = role});
        link = "joining";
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
        if (::role != "server" && ::link == "turned away" && ::ticks >= ::retryAt)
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
}
