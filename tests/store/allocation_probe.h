#pragma once
// Measures the largest single request to the global operator new while a probe lives, so a
// test can show that a hostile file does not make the store ask for gigabytes. The test
// program replaces operator new to feed it (allocation_probe.cpp).

#include <cstddef>

namespace storetest {

class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;
    // In bytes, since the probe was made.
    std::size_t largest() const;
};

}  // namespace storetest
