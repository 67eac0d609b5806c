// Load and thread attach: the four attach and detach steps, shared by the
// Windows entry point and the POSIX constructor, destructor and thread-exit
// destructor.
#pragma once

#include "platform.h"

namespace zeb {

// The library's one thread-local-storage index (kNoTlsIndex when unloaded).
platform::TlsIndex tlsIndex();

bool processAttach();
void processDetach();
bool threadAttach();
// Releases the given context (the detaching thread's), if any.
void threadDetach(void* context);

}  // namespace zeb
