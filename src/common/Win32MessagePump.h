#pragma once
// Windows only: keeps the calling thread's windows alive during a long call.

namespace ws {

// Dispatches the messages waiting in the calling thread's queue and returns.
// A quit message is put back for the main message loop, which ends the program on it.
void processPendingMessages();

}  // namespace ws
