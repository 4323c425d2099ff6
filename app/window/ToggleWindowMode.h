#pragma once

#include <squirrel.h>

// The Alt+Enter switch between window and full screen, with the new mode recorded in the
// scripts' config_data.window_mode and saved through "SaveSystemConfig". It runs scripts, so
// it runs on the game thread: the window procedure only hands it over. The switch itself is the
// one screen-mode switch (SwitchScreenMode). False when the mode is not had (everything is then
// as before, and nothing in the scripts changes).
bool ToggleWindowMode();

// Hands ToggleWindowMode to the game thread, to run once at the next tick.
void RequestToggleWindowMode();

// Writes config_data.window_mode (1 in full screen, else 0) when config_data is a table that
// already has that key, then calls the root function "SaveSystemConfig" when there is one.
void RecordWindowMode(HSQUIRRELVM vm, bool fullScreen);
