/*
 * Gives every caller the same AppState, built at the first App() call.
 */
#include "app/game/AppState.h"

AppState& App()
{
    static AppState state;
    return state;
}
