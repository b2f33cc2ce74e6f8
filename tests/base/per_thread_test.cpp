// Each thread has its own object, made on first use, and the object is destroyed whole when
// its thread ends. On Windows an emulated thread_local could run its destructor on storage
// already freed, once in some hundreds of threads: many short-lived threads show it.
#include "base/per_thread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_made{0};
std::atomic<int> g_destroyedWhole{0};
std::atomic<int> g_destroyedDamaged{0};

constexpr std::uint64_t kMark = 0x5EED'CAFE'F00D'BEEFull;

struct Tracked {
    std::array<std::uint64_t, 16> marks{};
    int uses = 0;
    Tracked() {
        marks.fill(kMark);
        g_made.fetch_add(1);
    }
    ~Tracked() {
        bool whole = true;
        for (const std::uint64_t m : marks) whole = whole && m == kMark;
        (whole ? g_destroyedWhole : g_destroyedDamaged).fetch_add(1);
        marks.fill(0);
    }
};

struct OtherUse {};

TEST(PerThread, EachThreadHasItsOwnObjectDestroyedWholeWhenTheThreadEnds) {
    constexpr int kThreads = 1024;
    constexpr int kAtOnce = 8;
    std::atomic<int> sharedSeen{0};
    for (int i = 0; i < kThreads; i += kAtOnce) {
        std::vector<std::thread> threads;
        for (int j = 0; j < kAtOnce; ++j) {
            threads.emplace_back([&sharedSeen] {
                Tracked& mine = base::perThread<Tracked>();
                if (mine.uses != 0) sharedSeen.fetch_add(1);
                ++mine.uses;
                // The same object again within the thread; another tag is another object.
                if (&base::perThread<Tracked>() != &mine) sharedSeen.fetch_add(1);
                if (&base::perThread<Tracked, OtherUse>() == &mine) sharedSeen.fetch_add(1);
            });
        }
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(sharedSeen.load(), 0);
    EXPECT_EQ(g_made.load(), 2 * kThreads);
    EXPECT_EQ(g_destroyedWhole.load(), 2 * kThreads);
    EXPECT_EQ(g_destroyedDamaged.load(), 0);
}

}  // namespace
