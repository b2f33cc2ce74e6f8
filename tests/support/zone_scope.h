#pragma once
// Sets the machine's time zone (TZ) for a scope and puts back what was there before, also
// when it was unset: local times in tests must not depend on the machine or on the test run
// before.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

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
