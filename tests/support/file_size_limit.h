#pragma once
// A full disk, as writing code sees it: a file-size limit on this process. A write past it
// fails with EFBIG ("File too large") instead of the signal ending the process. POSIX only.

#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

// Sets the soft limit (RLIM_INFINITY lifts it) and ignores SIGXFSZ; false when refused.
inline bool setFileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The limit while alive; the earlier limit and signal handling come back on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        m_active = setFileSizeLimit(bytes);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    sighandler_t m_oldHandler = SIG_DFL;
    bool m_active = false;
};

}  // namespace testsupport
