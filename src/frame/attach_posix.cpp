#include <stdlib.h>

#include "attach.h"

// A shared object cannot refuse its own load, so a failed attach (no tier for
// this processor, no key, no context) releases what it took and ends the
// process with a non-zero status. Threads get their context at their first
// call; their key destructor is the thread-detach step.
namespace {

__attribute__((constructor)) void halvozebProcessAttach() {
    if (!zeb::processAttach()) {
        zeb::processDetach();
        _Exit(2);
    }
}

__attribute__((destructor)) void halvozebProcessDetach() { zeb::processDetach(); }

}  // namespace
