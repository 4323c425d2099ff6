#pragma once

// Leak-checked test builds keep the OpenGL driver's libraries loaded until the process ends. The
// driver is unloaded when the video subsystem shuts down, before the leak check runs at exit; its
// leaks would then be reported from unmapped addresses that no suppression entry can name. Other
// builds do nothing here. Any thread may call this.

namespace Host::GlDriverHold {

// Called once a GL context exists (the driver is loaded by then); later calls add what was
// loaded since.
void KeepLoaded();

}  // namespace Host::GlDriverHold
