#include "app/app_startup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <utility>

#include "datasets/dataset_state.h"
#include "datasets/survey_deletion.h"
#include "operations/app_store.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"
#include "screens/data_management_page.h"
#include "screens/data_visualization_page.h"
#include "screens/home_page.h"
#include "ui/dialogs.h"
#include "ui/message_bar.h"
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
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    // Long screens scroll, so a small window stays usable.
    setMinimumSize(360, 320);
}

void MyApp::closeEvent(QCloseEvent* event) {
    const bool clearing = ops::runner().clearPending();
    if (!ops::runner().finishErasuresBeforeQuit()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (m_closeAfterClear) return;
    m_closeAfterClear = true;
    ui::showMessage(
        this, QString::fromUtf8(clearing ? kClosingAfterClearText : kClosingAfterDeletionText));
    m_closeWhenCleared = connect(&ops::runner(), &ops::Runner::activityChanged, this, [this] {
        if (ops::runner().erasurePending()) return;
        disconnect(m_closeWhenCleared);
        close();
    });
}

QString documentsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

namespace {

const char* const kStoreBoxes[] = {boxes::kSurveyResponses, boxes::kAveragedDataName,
                                   boxes::kAveragedDataCode, boxes::kAggregatedDataName};

store::BoxType boxType(const char* name) {
    return name == boxes::kSurveyResponses ? surveyResponseType() : store::BoxType();
}

void openBoxes(store::Store& s) {
    for (const char* name : kStoreBoxes) ensureBoxOpen(s, name, boxType(name));
}

// Sets the home directory; the text of the failure, if any.
std::optional<QString> useFolder(const QString& documentsDir) {
    if (documentsDir.isEmpty()) return QStringLiteral("The documents folder could not be found.");
    // Start-up opens the boxes before any operation can run; snapshots of a store
    // opened before (tests open one per case) are forgotten.
    ops::runner().forgetSnapshots();
    appStore().setHomeDirectory(documentsDir.toStdString());
    return std::nullopt;
}

// Runs `then` once, after the widget's first paint. Owned by the widget.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* widget, std::function<void()> then)
        : QObject(widget), m_then(std::move(then)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_then) {
            watched->removeEventFilter(this);
            // Queued: the paint itself goes first.
            QTimer::singleShot(0, watched, std::exchange(m_then, {}));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

}  // namespace

std::optional<QString> openStore(const QString& documentsDir) {
    try {
        if (std::optional<QString> error = useFolder(documentsDir)) return error;
        openBoxes(appStore());
        return std::nullopt;
    } catch (const std::exception& e) {
        return ops::errorText(e);
    }
}

std::optional<QString> lockStore(const QString& documentsDir) {
    try {
        if (std::optional<QString> error = useFolder(documentsDir)) return error;
        for (const char* name : kStoreBoxes) appStore().lockBox(name);
        return std::nullopt;
    } catch (const std::exception& e) {
        appStore().closeAll();
        return ops::errorText(e);
    }
}

void afterStoreOpened(store::Store& s) {
    // Read with the boxes open, not while they were loading.
    DatasetState::instance().reload();
    DatasetState::instance().isOutOfDate(Dataset::Averaged);
    // A deletion cut short by a kill or a power cut: what it reported gone is gone from the
    // index; its last steps are done now.
    if (!deletionPending(s)) return;
    try {
        DatasetState::instance().rawDataChanging(RawChange::Deleted);
        finishPendingDeletion(s);
    } catch (const std::exception& e) {
        // The note stays: the next start tries again.
        qWarning().noquote() << "Could not finish an interrupted deletion:" << e.what();
    }
}

void showStartupError(const QString& text) {
    ui::dialogs().inform(
        nullptr, {QStringLiteral("Korvela"), QStringLiteral("Korvela could not open its data."),
                  text + QStringLiteral("\n\nIf Korvela is already running, use that window.")});
}

StartupResult startUp(QApplication& app, const QString& documentsDir,
                      const StartupErrorPresenter& presentError) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ui::theme::install(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/icon.png")));
    StartupResult result;
    if (std::optional<QString> error = lockStore(documentsDir)) {
        result.error = *error;
        return result;
    }
    result.window = std::make_unique<MyApp>();
    result.window->show();
    // Once the window has painted, with nothing to do until the user acts: the icon font
    // that the next screen needs is read then, not when that screen opens, and the pictures
    // of the screens the home screen opens are read on a pool thread.
    new AfterFirstPaint(result.window.get(), [] {
        ui::theme::preloadIconFonts();
        ui::theme::preloadPictures(
            {DataVisualizationPage::picturePath(), DataManagementPage::picturePath()});
    });
    QPointer<MyApp> window = result.window.get();
    ops::runner().openStore(
        [](store::Store& s) {
            try {
                openBoxes(s);
            } catch (...) {
                s.closeAll();  // the locks too: nothing is left half open
                throw;
            }
            afterStoreOpened(s);
        },
        [window, presentError](const QString& error) {
            qCritical().noquote() << "Start-up failed:" << error;
            if (presentError) presentError(error);
            QCoreApplication::exit(1);  // before the last window's closing asks to quit with 0
            if (window) window->close();
        });
    return result;
}

int runApplication(QApplication& app, const QString& documentsDir,
                   const StartupErrorPresenter& presentError) {
    StartupResult started = startUp(app, documentsDir, presentError);
    if (!started.window) {
        qCritical().noquote() << "Start-up failed:" << started.error;
        if (presentError) presentError(started.error);
        return 1;
    }
    return app.exec();
}
