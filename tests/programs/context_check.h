// Checks on a thread's context record as the testing library hands it out.
#pragma once

#include <stdio.h>

#include "context.h"

// True when `context` holds what a new context holds: status 0, error mode
// 0, the default handler (`defaultHandler`, taken from a context known to be
// new) and no FFT tables or work buffers.
inline bool hasCreationValues(const void* record, ErrorHandler defaultHandler, const char* who) {
    const auto* context = static_cast<const zeb::ThreadContext*>(record);
    bool ok = true;
    auto fail = [&](const char* what) {
        fprintf(stderr, "FAIL: %s: context %p: %s\n", who, record, what);
        ok = false;
    };
    if (context == nullptr) {
        fail("no context");
        return false;
    }
    if (context->status != 0) fail("status is not 0");
    if (context->errorMode != 0) fail("error mode is not 0");
    if (context->errorHandler == nullptr) fail("no error handler");
    if (defaultHandler != nullptr && context->errorHandler != defaultHandler)
        fail("the error handler is not the default one");
    for (int order = 0; order < zeb::kFftOrderSlots; ++order) {
        if (context->bitRevTables[order] != nullptr || context->twiddleTables[order] != nullptr ||
            context->largeTwiddleTables[order] != nullptr ||
            context->splitTwiddleTables[order] != nullptr)
            fail("an FFT table slot is not empty");
    }
    for (int slot = 0; slot < zeb::kWorkBufferSlots; ++slot)
        if (context->workBuffers[slot] != nullptr || context->workBufferCounts[slot] != 0)
            fail("a work buffer slot is not empty");
    return ok;
}
