// One QApplication for every screen test of a Qt test program. QStandardPaths test mode
// keeps the user's own folders untouched; a fixed default zone keeps local times
// reproducible (tests that need another zone set TZ themselves).
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <ctime>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "Europe/London");
        tzset();
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
