#pragma once
// One object of a type for each thread, made on the thread's first use and destroyed when the
// thread ends: a thread_local, except on Windows. There Debian's MinGW GCC emulates
// thread-local storage and can free a thread's storage before its thread_local destructors
// run, so a destructor reads freed memory; the object lives in a fiber-local slot instead,
// whose callback destroys it while the thread ends.

namespace base {

#ifdef _WIN32
namespace detail {

struct PerThreadValue {
    virtual ~PerThreadValue() = default;
};

// A slot that deletes its value (a PerThreadValue) when its thread ends. Slots are never
// freed: they live as long as the process.
unsigned long newPerThreadSlot();
PerThreadValue* perThreadValue(unsigned long slot);
void setPerThreadValue(unsigned long slot, PerThreadValue* value);

}  // namespace detail

// `Tag` tells two uses of one type apart.
template <class T, class Tag = T>
T& perThread() {
    struct Held final : detail::PerThreadValue {
        T value{};
    };
    static const unsigned long slot = detail::newPerThreadSlot();
    auto* held = static_cast<Held*>(detail::perThreadValue(slot));
    if (!held) {
        held = new Held();
        detail::setPerThreadValue(slot, held);
    }
    return held->value;
}
#else
template <class T, class Tag = T>
T& perThread() {
    thread_local T value{};
    return value;
}
#endif

}  // namespace base
