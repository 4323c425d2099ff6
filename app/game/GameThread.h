#pragma once

#include <thread>

class PacingRecorder;

// Starts the thread that ticks and draws the game until the quit flag is set.
std::thread StartGameThread();

// The game loop: 60 ticks a second with a frame after each (or after every second tick in
// half-rate mode), paced against deadlines measured from each iteration's start. When the
// quit flag is seen it sends WM_DESTROY to the window. recorder, when given, collects how far
// each wait overshoots and how long each normal-mode iteration's tick, drawing and present take.
void GameThreadMain(PacingRecorder* recorder = nullptr);

// One tick under the shared lock: the system update signal, the layout update, the counter.
void Tick();

// Draws and presents one frame under the render mutex; recorder, when given, gets the time
// the present took.
void RenderFrame(PacingRecorder* recorder = nullptr);
