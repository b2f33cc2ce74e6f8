#include "store/damaged_tail.h"

#include <ctime>
#include <system_error>

namespace store {

namespace {

// Far more than one opening can need: the lock lets one opener at a time reach this.
constexpr int kMaxNameAttempts = 1000;

std::tm utcTime(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    return tm;
}

}  // namespace

std::string damagedTailName(const std::string& dataPath,
                            std::chrono::system_clock::time_point now) {
    const std::tm tm = utcTime(std::chrono::system_clock::to_time_t(now));
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    return dataPath + ".damaged-" + std::string(stamp, n);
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
