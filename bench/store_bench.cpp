// Store benchmark: adds N survey records in batches, then (in a fresh process, so that the
// writer's memory does not count) opens the box and reports the time and resident memory
// beside the floor measured in the same run (honest_floor.h) on the data file.
//
//   store_bench [count [dir]]    (default 1000000; with a dir the data is written there and kept)
//   store_bench --open DIR COUNT (internal: the opening phase)

#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/large_memory.h"
#include "honest_floor.h"
#include "operations/app_store.h"
#include "record/survey_response.g.h"
#include "store/frame.h"
#include "store/store.h"
#include "survey_record_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

long procField(const char* file, const std::string& field) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return -1;
}

long residentKb() { return procField("/proc/self/status", "VmRSS:"); }

std::unique_ptr<store::Store> makeStore(const std::string& dir) {
    auto s = std::make_unique<store::Store>();
    s->setHomeDirectory(dir);
    s->registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
    return s;
}

// What opening costs before any value is decoded: the file read whole, as the box reads it,
// and every frame's length and checksum checked. Best of three.
double frameWalkSeconds(const std::string& path) {
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const auto t = Clock::now();
        const std::size_t size = fs::file_size(path);
        // The memory the box loads into (huge pages where there are any).
        auto* data = static_cast<std::uint8_t*>(base::allocateLarge(size));
        std::FILE* f = std::fopen(path.c_str(), "rb");
        const std::size_t got = f ? std::fread(data, 1, size, f) : 0;
        if (f) std::fclose(f);
        store::FrameReader frames(data, got);
        std::size_t n = 0;
        while (frames.next()) ++n;
        const double took = secondsSince(t);
        base::freeLarge(data, size);
        if (frames.damage() || n == 0) return -1;
        if (best < 0 || took < best) best = took;
    }
    return best;
}

int openPhase(const std::string& dir, std::size_t count) {
    const std::string path = dir + "/surveyresponses.box";
    const double fileMb = static_cast<double>(fs::file_size(path)) / 1e6;
    // The first opening comes before the floor runs, so that no buffer of theirs is still
    // held by the allocator when the resident memory is read.
    const long rssBefore = residentKb();
    auto s = makeStore(dir);
    const auto t = Clock::now();
    store::Box& box = s->openBox(boxes::kSurveyResponses, surveyResponseType());
    const double firstOpen = secondsSince(t);
    const long rssAfter = residentKb();
    const long hugeKb = procField("/proc/self/smaps_rollup", "AnonHugePages:");
    if (box.length() != count) {
        std::fprintf(stderr, "expected %zu records, found %zu\n", count, box.length());
        return 1;
    }
    // Records are checked when the box opens and read at their first use: the first reader
    // of every value (a chart, a picker) pays for that.
    const auto tr = Clock::now();
    const std::size_t read = box.values().size();
    const double firstRead = secondsSince(tr);
    const long rssRead = residentKb();
    s.reset();
    const double floor = bench::honestFloorSeconds(path);
    const double walk = frameWalkSeconds(path);

    // Two more openings for a steadier time (the first one's memory was measured above).
    double bestOpen = firstOpen;
    for (int i = 0; i < 2; ++i) {
        s = makeStore(dir);
        const auto t2 = Clock::now();
        s->openBox(boxes::kSurveyResponses, surveyResponseType());
        bestOpen = std::min(bestOpen, secondsSince(t2));
        s.reset();
    }

    std::printf(
        "store's own share: reading the file and checking every frame (no decoding): "
        "%.3f s = %.2f x floor\n",
        walk, walk / floor);
    const double rssMb = static_cast<double>(rssAfter) / 1024.0;
    std::printf("data file:                 %.1f MB (%.1f bytes per record)\n", fileMb,
                fileMb * 1e6 / static_cast<double>(count));
    std::printf("floor (warm, 1 MiB chunks + CRC-32): %.3f s\n", floor);
    std::printf(
        "open (load, check, index): first %.3f s, best %.3f s = %.2f x floor (target <= 3)\n",
        firstOpen, bestOpen, bestOpen / floor);
    std::printf("resident after opening:    %.1f MB (%.1f MB before) = %.2f x file (target <= 1)\n",
                rssMb, static_cast<double>(rssBefore) / 1024.0, rssMb / fileMb);
    std::printf("  of which in huge pages:  %.1f MB\n", static_cast<double>(hugeKb) / 1024.0);
    std::printf("first reading of all %zu values: %.3f s; resident then %.1f MB = %.2f x file\n",
                read, firstRead, static_cast<double>(rssRead) / 1024.0,
                static_cast<double>(rssRead) / 1024.0 / fileMb);
    return 0;
}

std::string selfPath() {
    std::error_code ec;
    const auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--open") {
        return openPhase(argv[2], static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)));
    }
    const std::size_t count =
        argc > 1 ? static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)) : 1000000;
    const bool keep = argc > 2;
    const fs::path dir =
        keep ? fs::path(argv[2])
             : fs::temp_directory_path() /
                   ("korvela-store-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    fs::remove(dir / "surveyresponses.box");

    {
        auto s = makeStore(dir.string());
        store::Box& box = s->openBox(boxes::kSurveyResponses, surveyResponseType());
        bench::RecordGenerator gen;
        constexpr std::size_t kBatch = 10000;
        double adding = 0;
        double generating = 0;
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(kBatch, count - done);
            auto g = Clock::now();
            std::vector<store::Value> batch;
            batch.reserve(n);
            for (std::size_t i = 0; i < n; ++i) batch.push_back(gen.next());
            generating += secondsSince(g);
            const auto t = Clock::now();
            box.addAll(std::move(batch));
            adding += secondsSince(t);
            done += n;
        }
        s.reset();
        const double floor = bench::honestFloorSeconds((dir / "surveyresponses.box").string());
        std::printf("records:                   %zu\n", count);
        std::printf(
            "addAll in batches of %zu: %.3f s = %.2f x floor of %.3f s (%.0f records/s; generating "
            "them took %.3f s)\n",
            kBatch, adding, adding / floor, floor, static_cast<double>(count) / adding, generating);
    }
    std::fflush(stdout);

    const std::string self = selfPath();
    int rc = 1;
    if (!self.empty()) {
        const std::string cmd =
            "'" + self + "' --open '" + dir.string() + "' " + std::to_string(count);
        rc = std::system(cmd.c_str());
    }
    std::error_code ec;
    if (!keep) fs::remove_all(dir, ec);
    return rc == 0 ? 0 : 1;
}
