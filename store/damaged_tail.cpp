/*
 * Saves a run of bytes in a newly created file and returns its path once the contents, then the
 * directory, have been synced. The name is built from the clock reading passed in, and candidates
 * are tried in turn, from the plain name to "-999". Only a taken name moves the search on; any
 * other error ends it and reaches the caller.
 */
#include "store/damaged_tail.h"

#include <cstdio>
#include <system_error>

namespace store {

namespace {

// Far more than one opening can need: the lock lets one opener at a time reach this.
constexpr int kMaxNameAttempts = 1000;

}  // namespace

std::string damagedTailName(const std::string& dataPath,
                            std::chrono::system_clock::time_point now) {
    // By calendar arithmetic rather than gmtime, which Windows refuses before 1970.
    using namespace std::chrono;
    // floor rounds down before 1970 too, keeping the time of day non-negative: one second before
    // the epoch gives 19691231T235959.
    const auto second = floor<seconds>(now);
    const auto day = floor<days>(second);
    const year_month_day date(day);
    const hh_mm_ss time(second - day);
    char stamp[48];
    const int n = std::snprintf(
        stamp, sizeof stamp, "%04d%02u%02uT%02d%02d%02d", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()));
    return dataPath + ".damaged-" + std::string(stamp, static_cast<std::size_t>(n));
}

std::string keepDamagedTail(FileSystem& fs, const std::string& dataPath,
                            const std::string& directory, const std::uint8_t* data,
                            std::size_t size, std::chrono::system_clock::time_point now) {
    const std::string base = damagedTailName(dataPath, now);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::string path = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (fs.exists(path)) continue;
        std::unique_ptr<File> out;
        try {
            out = fs.open(path, OpenMode::CreateNew);
        } catch (const std::system_error& e) {
            // Taken between the check and the creation: try the next name.
            if (e.code() == std::errc::file_exists) continue;
            throw;
        }
        try {
            out->write(data, size);
            out->sync();
        } catch (...) {
            // Closed before removal, since Windows can refuse to delete an open file. A failed
            // removal is swallowed so that the original write error is the one rethrown.
            out.reset();
            try {
                fs.remove(path);
            } catch (...) {
            }
            throw;
        }
        out.reset();
        fs.syncDirectory(directory);
        return path;
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "Cannot find a free name for " + base);
}

}  // namespace store
