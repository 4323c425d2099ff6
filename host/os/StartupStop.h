#pragma once

// Lets a test hold the program at a named moment of its start-up, so that it can act (send a
// signal) exactly then, however fast the machine is: when the environment variable
// VIREO_STOP_AT names the point, the process stops itself there (SIGSTOP) until it is
// continued. Otherwise nothing happens.
//
// Threads: the main thread.
namespace Host {

void StartupStop(const char* point);

}  // namespace Host
