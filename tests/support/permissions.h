#pragma once
// Lets a test meet real permission failures (a read-only folder) also when it runs as root,
// as CI does: root ignores file modes only through the capabilities that override them.
// Linux only; elsewhere the guard does nothing and file modes alone apply.

#if !defined(_WIN32)
#include <unistd.h>
#endif

#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace testsupport {

// While alive, the calling thread is refused what file modes forbid: the overriding
// capabilities leave its effective set and come back on destruction. Only this thread
// is affected, which suits code that touches files on the thread that runs the test.
class PermissionsEnforced {
public:
    PermissionsEnforced() {
#if defined(__linux__)
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
#endif
    }
    ~PermissionsEnforced() {
#if defined(__linux__)
        if (m_active) syscall(SYS_capset, &m_header, m_saved);
#endif
    }
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

    // Whether file modes now bind this thread (always true for a user other than root).
    bool effective() const {
#if defined(_WIN32)
        return false;
#else
        return m_active || geteuid() != 0;
#endif
    }

private:
#if defined(__linux__)
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
#endif
    bool m_active = false;
};

}  // namespace testsupport
