// One QApplication for every screen test of a Qt test program. QStandardPaths test mode
// keeps the user's own folders untouched; a fixed default zone keeps local times
// reproducible (tests that need another zone set TZ themselves).
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <ctime>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#if defined(_WIN32)
    // Windows' C runtime misreads a zone name in TZ; the machine's zone applies instead.
    qunsetenv("TZ");
    _tzset();
#else
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "Europe/London");
        tzset();
    }
#endif
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
