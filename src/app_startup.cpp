/*
 * Brings the application up: opens the data store, builds the main window and runs the event loop.
 * runApplication calls startUp, which calls openStore before any window exists, so a store that
 * fails to open ends the program with status 1 and no window. Failures travel as text: openStore
 * turns exceptions into a string, startUp puts it in its result, and runApplication logs it and
 * hands it to the presenter.
 */
#include "app_startup.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <exception>

#include "app_store.h"
#include "home_page.h"
#include "operation_runner.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Korvela"));
    setAccessibleName(QStringLiteral("Korvela"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new ui::PageStack(this);
    layout->addWidget(m_stack);
    m_stack->push(new HomePage);
    // 1280 x 800, or the whole screen when it is smaller.
    QSize size(1280, 800);
    // boundedTo takes the smaller value per axis: an available area of 1920 x 700 gives a 1280 x
    // 700 window. With no primary screen the default size stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    // Long screens scroll, so a small window stays usable.
    setMinimumSize(360, 320);
}

QString documentsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Returns the failure text, or nullopt once all four boxes are open. The first exception skips the
// remaining boxes, and those opened before it are not closed here.
std::optional<QString> openStore(const QString& documentsDir) {
    try {
        // Qt returns an empty path when it cannot determine the location, so this is reported
        // before the store is given a home directory.
        if (documentsDir.isEmpty())
            return QStringLiteral("The documents folder could not be found.");
        // Start-up opens the boxes before any operation can run; snapshots of a store
        // opened before (tests open one per case) are forgotten.
        ops::runner().forgetSnapshots();
        // The home directory has to be set before the boxes are opened.
        appStore().setHomeDirectory(documentsDir.toStdString());
        ensureBoxOpen(appStore(), boxes::kSurveyResponses, surveyResponseType());
        ensureBoxOpen(appStore(), boxes::kAveragedDataName);
        ensureBoxOpen(appStore(), boxes::kAveragedDataCode);
        ensureBoxOpen(appStore(), boxes::kAggregatedDataName);
        return std::nullopt;
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
}

void showStartupError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Korvela"),
                    QStringLiteral("Korvela could not open its data."), QMessageBox::Close);
    box.setInformativeText(text + QStringLiteral(
                                      "\n\nIf Korvela is already running, use that window."));
    // Blocks in its own event loop until the user closes the box, so it works before app.exec()
    // has started.
    box.exec();
}

// On failure the result carries the error and a null window, which is what runApplication tests.
// The theme is installed before the window is built.
StartupResult startUp(QApplication& app, const QString& documentsDir) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ui::theme::install(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/icon.png")));
    StartupResult result;
    if (std::optional<QString> error = openStore(documentsDir)) {
        result.error = *error;
        return result;
    }
    result.window = std::make_unique<MyApp>();
    result.window->show();
    return result;
}

int runApplication(QApplication& app, const QString& documentsDir,
                   const StartupErrorPresenter& presentError) {
    StartupResult started = startUp(app, documentsDir);
    if (!started.window) {
        qCritical().noquote() << "Start-up failed:" << started.error;
        // An empty std::function throws when called, so a caller may pass no presenter and still
        // get the log line and status 1.
        if (presentError) presentError(started.error);
        return 1;
    }
    return app.exec();
}
