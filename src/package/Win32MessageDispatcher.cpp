/*
 * Forwards dispatchPending to processPendingMessages, the shared Win32 message pump.
 */
#include "common/Win32MessagePump.h"
#include "package/Win32PackageAdapters.h"

namespace ws {

void TWin32MessageDispatcher::dispatchPending() { processPendingMessages(); }

}  // namespace ws
