// The demo game's entry point: names the window, shows the title screen (the layout document
// data/layout/title.zan, written by the build) and ticks. On the title, Up and Down move through
// the menu and Enter chooses; "はじめる" starts the playable scene (data/script/scene.nut), from
// which Escape comes back to the title. Escape on the title, "おわる" or closing the window end
// the game. With VIREO_ROLE set the network demo (data/script/network.nut) runs instead.

SetWindowText("Vireo");
libzan.Notice("Vireo demo: booted.\n");

ticks <- 0;

const kEscapeKey = 1;
const kEnterKey = 28;
const kUpKey = 200;
const kDownKey = 208;
const kLeftAltKey = 56;
const kRightAltKey = 184;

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
    StartScene();
}

function EndPlay() {
    StopScene();
    ::playing = false;
    ShowTitle();
}

function UpdateGame() {
    local escape = Pressed(kEscapeKey);
    // Alt+Enter switches the screen mode; the polled keys show Enter down all the same.
    local alt = orrery.IsKeyDown(kLeftAltKey) || orrery.IsKeyDown(kRightAltKey);
    local enter = Pressed(kEnterKey) && !alt;
    local up = Pressed(kUpKey);
    local down = Pressed(kDownKey);
    if (::playing) {
        if (escape)
            EndPlay();
        else
            UpdateScene();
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

role <- getenv("VIREO_ROLE");
if (role == "server" || role == "client" || role == "spectator") {
    orrery.CompileFile("data/script/network.nut", null);
} else {
    orrery.CompileFile("data/script/scene.nut", null);
    ShowTitle();
}
