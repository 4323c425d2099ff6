// The demo scene: a hero on a floor between the screen's left edge and a wall, with a low step
// on the way. StartScene(input) builds it (input: the device the hero follows, every pad, the
// keyboard and the mouse when null), UpdateScene() runs one tick of it, StopScene() takes it
// down. Layout of the recipe game/assets/demo.anim: y grows downwards, actors stand on their
// position.
//
// Keys: arrows (or a pad's stick or pad) walk, Z (pad button 0) jumps, R starts and ends a
// recording of the hero's input into replay.rep, P plays it back from where it started.
//
// Effects: a jump starts a burst at the hero's feet, a landing a puff; each plays as an effect
// actor of its own, released when its effect has finished.

const kScreenWidth = 1280.0;
const kScreenHeight = 720.0;

// Motions of demo.anm.
const kMotionIdle = 0;
const kMotionWalk = 1;
const kMotionJump = 2;
const kMotionFloor = 3;
const kMotionWall = 4;
const kMotionStep = 5;
const kMotionSky = 6;
const kMotionMarker = 7;

// Effect motions of the manager and their binaries.
const kEffectJump = 0;
const kEffectLanding = 1;
const kEffectJumpFile = "data/effect/fxsln/jump.fxb";
const kEffectLandingFile = "data/effect/fxsln/land.fxb";
// A landing after at least this many ticks in the air raises a puff.
const kLandingAirTicks = 8;

// Where things stand (the floor's top is kFloorY).
const kFloorY = 640.0;
const kHeroStartX = 300.0;
const kStepX = 640.0;
const kWallX = 1024.0;

// Collision bits: what the level registers, and the screen edges of the camera.
const kLevelBit = 1;
const kScreenEdgeBit = 2;

const kWalkSpeed = 4.0;
const kJumpSpeed = -12.0;
const kGravity = 0.6;
const kFallSpeed = 12.0;
const kStepHeight = 8.0;

const kReplayFile = "replay.rep";
const kReplayVersion = 1;
const kRecordKey = 19;  // R
const kPlayKey = 25;    // P

class DemoScene {
    input = null;
    keys = null;
    camera = null;
    world = null;
    group = null;
    manager = null;
    hero = null;
    floor = null;
    wall = null;
    step = null;
    backdrop = null;
    sky = null;
    // The replay marker exists only while it shows, so that the frames without it draw nothing
    // for it.
    marker = null;
    markerSlot = null;
    jumpSound = null;
    music = null;
    recorder = null;
    recording = false;
    playing = false;
    // Whether the hero stood on something after its last move; a warp sets it for one tick.
    grounded = false;
    warped = false;
    airTicks = 0;
    // What the scene last gave the hero: nothing else changes its speeds, direction or motion,
    // and every read or write of an actor's value is a call, so only changes are written.
    heroVx = 0.0;
    heroVy = 0.0;
    heroDirection = null;
    heroMotion = kMotionIdle;
    effectSlot = null;
    // By effect motion: whether its binary loaded.
    effectsLoaded = null;
    // The effect actors playing now.
    effects = null;

    constructor(device) {
        input = device != null ? device : ::orrery.InputGlobal();
        keys = ::orrery.InputState();
        keys.SetAssign(0, -1, kRecordKey);
        keys.SetAssign(1, -1, kPlayKey);
        recorder = ::orrery.InputRecorder();

        local renderer = ::orrery.renderer;
        renderer.CompileFile("data/script/render.nut");
        local bg = renderer.CreateCommandSlot("bg");
        local main = renderer.CreateCommandSlot("main");
        renderer.SetRenderFunction("Render");

        // The camera shows the 1280 x 720 scene whatever the window's size, and its left and
        // right sides hold whatever collides with kScreenEdgeBit.
        camera = ::orrery.Camera2D();
        camera.width = kScreenWidth;
        camera.height = kScreenHeight;
        camera.left = 0.0;
        camera.top = 0.0;
        camera.right = kScreenWidth;
        camera.bottom = kScreenHeight;
        camera.groupLeft = kScreenEdgeBit;
        camera.groupRight = kScreenEdgeBit;
        camera.ConnectRenderSlot(bg, 0);
        camera.ConnectRenderSlot(main, 0);

        // The backdrop and the replay marker are plain controllers of their own set.
        backdrop = ::orrery.AnimationSet2D();
        backdrop.Load("data/anim/demo.anm", null);
        sky = ::orrery.AnimationController2D();
        sky.Init(backdrop);
        sky.SetMotion(kMotionSky, 0);
        sky.ConnectRenderSlot(bg, 1);
        markerSlot = main;

        world = ::orrery.World2D();
        MakeLevel(main);

        // Without a sound device the players open nothing and stay silent.
        jumpSound = ::orrery.SoundPlayer();
        jumpSound.Open("data/sound/jump.wav");
        music = ::orrery.StreamingSoundPlayer();
        if (music.Open("data/sound/music.ogg", true))
            music.Play();
    }

    function MakeLevel(main) {
        // The group must have its world and camera before the first actor joins.
        group = ::orrery.Actor2DGroup();
        group.SetUpdateType(1);
        group.SetWorld(world);
        group.SetCamera(camera);
        manager = ::orrery.Actor2DManager();
        manager.LoadAnimationData("data/anim/demo.anm", null);
        manager.Init(group);
        // Without the effect binaries the scene plays without effects.
        effects = [];
        effectsLoaded = [manager.LoadFXBinary(kEffectJump, kEffectJumpFile),
                         manager.LoadFXBinary(kEffectLanding, kEffectLandingFile)];
        effectSlot = main;

        local level = function(motion) {
            SetMotion(motion, 0);
            callbackGroup = kLevelBit;
        };
        floor = manager.CreateActor2D(kScreenWidth / 2, kFloorY, 1.0, level, kMotionFloor);
        step = manager.CreateActor2D(kStepX, kFloorY, 1.0, level, kMotionStep);
        wall = manager.CreateActor2D(kWallX, kFloorY, 1.0, level, kMotionWall);
        local scene = this;
        hero = manager.CreateActor2D(kHeroStartX, kFloorY, 1.0, function(unused) {
            SetMotion(kMotionIdle, 0);
            stepHeight = kStepHeight;
            collisionMask = kLevelBit | kScreenEdgeBit;
            SetUpdateFunction(function() { return scene.UpdateHero(this); });
        }, null);
        // The level never moves and the sky shows it: only the hero draws itself.
        hero.ConnectRenderSlot(main, 10);
    }

    function Update() {
        keys.Update();
        if (playing && recorder.IsFinished(0)) {
            // The replay is over: live input again.
            recorder.ResetDevice(0);
            playing = false;
        }
        if (keys.Get(0) == 1 && !playing)
            ToggleRecording();
        if (keys.Get(1) == 1 && !recording && !playing)
            Play();
        if (recording || playing || marker != null)
            ShowMarker();
        input.Update();
        // The world is not stepped (World2D.Update): it holds no bodies that move by themselves,
        // and the actors' moves ask it directly.
        group.Update();
    }

    // The hero's update function: gravity, walking, jumping and the motion to show. It must
    // return true, or its animation and move stop for the tick.
    function UpdateHero(actor) {
        if (!warped)
            grounded = actor.hitBottom != 0;
        if (grounded && airTicks >= kLandingAirTicks && !warped)
            StartEffect(kEffectLanding, actor);
        airTicks = grounded ? 0 : airTicks + 1;
        warped = false;
        // Every read of a device's value is a call: each is made once.
        local x = input.x;
        local walk = x > 0 ? 1 : (x < 0 ? -1 : 0);
        local vx = walk * kWalkSpeed;
        if (vx != heroVx) {
            actor.vx = vx;
            heroVx = vx;
        }
        local facing = walk.tofloat();
        if (walk != 0 && facing != heroDirection) {
            heroDirection = facing;
            actor.direction = facing;
        }
        // A small fall every tick keeps the ground sweep on the floor and on the step.
        local vy = kGravity;
        if (grounded) {
            if (input.b0 == 1) {
                vy = kJumpSpeed;
                jumpSound.Play(true);
                StartEffect(kEffectJump, actor);
            }
        } else {
            vy = heroVy;
            if (vy < 0.0 && actor.hitTop != 0)
                vy = 0.0;
            vy += kGravity;
            if (vy > kFallSpeed)
                vy = kFallSpeed;
        }
        if (vy != heroVy) {
            actor.vy = vy;
            heroVy = vy;
        }
        local motion = vy < 0.0 || !grounded ? kMotionJump : (walk != 0 ? kMotionWalk : kMotionIdle);
        if (motion != heroMotion && actor.SetMotion(motion, 0))
            heroMotion = motion;
        return true;
    }

    // Plays an effect motion where the actor stands; its actor goes once the effect is over.
    function StartEffect(motion, at) {
        if (!effectsLoaded[motion])
            return null;
        local scene = this;
        local start = {motion = motion, started = false};
        // The motion is chosen in the init function, so the effect has the actor's place before
        // its first frame.
        local effect = manager.CreateActorFX(at.x, at.y, 1.0, function(start) {
            SetEndMotionCallbackFunction(function() { scene.EndEffect(this); });
            start.started = SetMotion(start.motion, 0);
        }, start);
        if (!start.started) {
            effect.Release();
            return null;
        }
        effects.append(effect);
        effect.ConnectRenderSlot(effectSlot, 15);
        return effect;
    }

    function EndEffect(effect) {
        effect.Release();
        local at = effects.find(effect);
        if (at != null)
            effects.remove(at);
    }

    function ToggleRecording() {
        if (recording) {
            recorder.Save(kReplayFile, kReplayVersion);
            recorder.ResetDevice(0);
            recording = false;
            return;
        }
        recorder.Clear();
        recorder.userdata = {x = hero.x, y = hero.y, direction = hero.direction, vy = hero.vy, grounded = hero.hitBottom != 0};
        recorder.SetDevice(0, input);
        recorder.BeginRecord(0);
        recording = true;
    }

    // Plays replay.rep back from its start; without a saved replay nothing happens.
    function Play() {
        if (!recorder.Load(kReplayFile, kReplayVersion))
            return;
        local start = recorder.userdata;
        if (!("x" in start) || !("y" in start) || !("direction" in start))
            return;
        hero.Warp(start.x, start.y);
        heroDirection = start.direction.tofloat();
        hero.direction = heroDirection;
        heroVy = "vy" in start ? start.vy.tofloat() : 0.0;
        hero.vy = heroVy;
        grounded = "grounded" in start ? start.grounded : false;
        warped = true;
        recorder.SetDevice(0, input);
        recorder.BeginPlay(0);
        playing = true;
    }

    function ShowMarker() {
        if (!recording && !playing) {
            // Its connection goes with it.
            marker = null;
            return;
        }
        if (marker == null) {
            marker = ::orrery.AnimationController2D();
            marker.Init(backdrop);
            marker.SetMotion(kMotionMarker, 0);
            marker.ConnectRenderSlot(markerSlot, 20);
        }
        marker.alpha = 1.0;
        marker.red = recording ? 1.0 : 0.0;
        marker.green = playing ? 1.0 : 0.0;
        marker.blue = 0.0;
    }

    function Stop() {
        if (recording || playing)
            recorder.ResetDevice(0);
        recorder.Clear();
        music.Stop();
        jumpSound.Stop();
        // The hero's update function holds the scene: let go of it so both can go.
        hero.SetUpdateFunction(null);
        // So do the end-motion functions of effects still playing, which the group stops
        // stepping: the scene lets go of their actors too.
        foreach (effect in effects)
            effect.Release();
        effects.clear();
        group.ClearAll();
        group.Refresh();
        world.Clear();
        foreach (name in ["bg", "main"])
            ::orrery.renderer.slot[name].Clear();
        ::orrery.renderer.SetRenderFunction("__RenderDefault");
    }
}

scene <- null;

function StartScene(input = null) {
    StopScene();
    ::scene = DemoScene(input);
}

function UpdateScene() {
    if (::scene != null)
        ::scene.Update();
}

function StopScene() {
    if (::scene != null) {
        ::scene.Stop();
        ::scene = null;
    }
}
