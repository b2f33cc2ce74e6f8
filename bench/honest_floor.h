#pragma once
// The floor every benchmark is judged against: what merely reading its file costs. The file
// is read once to warm the cache, then again in 1 MiB chunks into one reused buffer with
// zlib's CRC-32 over each chunk. A buffer as large as the file would add its page faults to
// the floor and flatter every ratio built on it.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace bench {

// The best of `runs` chunked readings of `path` after one warming read, in seconds; -1 when
// the file cannot be read.
inline double honestFloorSeconds(const std::string& path, int runs = 3) {
    // On a cache line: the kernel's copy into memory that does not start on one can take
    // several times as long (6 x for 16 bytes off on one machine), and whether a fresh heap
    // block does is luck.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    constexpr std::size_t kCacheLine = 64;
    std::vector<unsigned char> storage(kChunk + kCacheLine);
    const std::span<unsigned char> buffer(
        storage.data() +
            (kCacheLine - reinterpret_cast<std::uintptr_t>(storage.data()) % kCacheLine),
        kChunk);
    const auto readAll = [&](bool checksum) -> bool {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        uLong crc = crc32(0L, Z_NULL, 0);
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) {
            if (checksum) crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
        }
        std::fclose(f);
        volatile uLong sink = crc;
        (void)sink;
        return true;
    };
    if (!readAll(false)) return -1;
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        readAll(true);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace bench
