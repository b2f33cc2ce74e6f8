#pragma once
// Start-up: the store in the user's documents directory with its four boxes, then the
// application window. The boxes' locks are taken before the window appears, so a store that
// another instance holds ends start-up at once; their data files are loaded afterwards on
// the operation runner's thread, so the window does not wait for the history to load.
// A box that cannot be opened ends the application with an error dialog and a non-zero
// exit status.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "store/store.h"

class QApplication;
class QCloseEvent;

namespace ui {
class PageStack;
}

// The application frame: title "Korvela", the theme's look, and the page stack whose
// first and only screen is a HomePage.
class MyApp : public QWidget {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    ui::PageStack* pageStack() const { return m_stack; }

    static constexpr const char* kClosingAfterClearText =
        "Clearing data\u2026 Korvela closes when it is done.";
    static constexpr const char* kClosingAfterDeletionText =
        "Deleting\u2026 Korvela closes when it is done.";

protected:
    // A confirmed Clear All Data or deletion is finished first: the window stays, says so,
    // and closes once it has been written.
    void closeEvent(QCloseEvent* event) override;

private:
    ui::PageStack* m_stack = nullptr;
    bool m_closeAfterClear = false;
    QMetaObject::Connection m_closeWhenCleared;
};

// The user's documents directory; empty when the platform knows none.
QString documentsDirectory();

// Sets appStore()'s home directory to `documentsDir` unchanged and opens "surveyResponses"
// (typed SurveyResponse), "averagedDataName", "averagedDataCode" and "aggregatedDataName",
// one after another. Stops at the first failure and returns its text; the boxes after it
// stay closed. std::nullopt when all four are open.
std::optional<QString> openStore(const QString& documentsDir);
// The cheap first half of openStore: sets the home directory and takes the four boxes'
// locks (making the folder) without loading them. On failure the locks taken are released
// and the text returned.
std::optional<QString> lockStore(const QString& documentsDir);

// What start-up does once the boxes are open (on the runner's thread): the datasets' state
// is read again, and a deletion that a kill cut short is finished.
void afterStoreOpened(store::Store& s);

// How a start-up failure reaches the user. The default is showStartupError; a program
// without a user (a benchmark) prints it instead.
using StartupErrorPresenter = std::function<void(const QString& text)>;
// The error notice through ui::dialogs(), with the text; returns when the user closes it.
void showStartupError(const QString& text);

struct StartupResult {
    std::unique_ptr<MyApp> window;  // shown; null on failure
    QString error;                  // empty on success
};
// The whole start-up short of the event loop: locale and theme, the store's locks, the
// window, and the boxes' loading queued on the runner. When the loading fails later, the
// error is logged and handed to `presentError` (on the UI thread), the window is closed and
// the event loop, if one runs, ends with status 1.
StartupResult startUp(QApplication& app, const QString& documentsDir,
                      const StartupErrorPresenter& presentError = showStartupError);

// What main() does: startUp, then the event loop. On failure the error is logged, handed
// to `presentError` and 1 is returned without a window.
int runApplication(QApplication& app, const QString& documentsDir,
                   const StartupErrorPresenter& presentError = showStartupError);
