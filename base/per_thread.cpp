/*
 * Keeps per-thread values in Windows fiber-local slots, each created with a callback that deletes
 * its value through the virtual destructor.
 */
#include "base/per_thread.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <new>

namespace base::detail {

namespace {

void WINAPI destroyValue(void* value) { delete static_cast<PerThreadValue*>(value); }

}  // namespace

unsigned long newPerThreadSlot() {
    const DWORD slot = FlsAlloc(&destroyValue);
    if (slot == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
    return slot;
}

PerThreadValue* perThreadValue(unsigned long slot) {
    return static_cast<PerThreadValue*>(FlsGetValue(slot));
}

void setPerThreadValue(unsigned long slot, PerThreadValue* value) {
    // Owns the value even on failure: no slot holds it then, so it is deleted before the throw.
    if (!FlsSetValue(slot, value)) {
        delete value;
        throw std::bad_alloc();
    }
}

}  // namespace base::detail
#endif
