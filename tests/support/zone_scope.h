#pragma once
// Sets the machine's time zone (TZ) for a scope and puts back what was there before, also
// when it was unset: local times in tests must not depend on the machine or on the test run
// before.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// Windows' C runtime reads no zone name such as "Europe/London" from TZ (only its own
// "GMT0BST" form, with one summer-time rule for every zone), and Windows' zones keep no
// history before this century: a test that needs a named zone's rules cannot run there. The
// others run in the machine's zone, which the Windows round sets for wine.
#if defined(_WIN32)
#define KORVELA_SKIP_WITHOUT_NAMED_ZONES()                                                  \
    GTEST_SKIP() << "Windows reads no zone name from TZ and keeps no zone history: a test " \
                    "cannot pick Europe/London or any other named zone there"
#else
#define KORVELA_SKIP_WITHOUT_NAMED_ZONES() static_cast<void>(0)
#endif

namespace testsupport {

class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
        : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        set(zone);
    }
    ~ZoneScope() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

    // Another zone within the same scope.
    static void set(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

}  // namespace testsupport
