#pragma once
// Transient message bars (snack bars) at the bottom of a window. A message shows the moment
// it is asked for, above the bars still shown, so the newest reads first and nothing waits
// behind an older bar; each bar ends after four seconds. A bar belongs to the screen on top
// when it was shown: opening or leaving that screen ends it, so it never covers the next
// screen. Each bar's text is a QLabel with the text as its accessible name, so screen
// readers (and tests) can read it. Something to read at leisure is no bar: see
// ui/note_panel.h.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace ui {

class PageStack;

// A button at the end of a bar ("Open folder", "Details"); runs on the UI thread.
struct MessageAction {
    QString label;
    std::function<void()> run;
    explicit operator bool() const { return !label.isEmpty() && run; }
};

class MessageBarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 4000;
    // Bars shown at once; a further one ends the oldest, which has been seen by then.
    static constexpr int kMaxShown = 3;

    // Overlays the bottom of `window`, following its size.
    explicit MessageBarHost(QWidget* window);
    ~MessageBarHost() override;

    // How long each bar shows (kDisplayMs unless changed; tests shorten it).
    static int displayMs();
    static void setDisplayMs(int ms);

    // `tag` groups bars that can be withdrawn together.
    void showMessage(const QString& text, MessageAction action = {}, const QString& tag = {});
    // Ends the shown bars with this tag.
    void withdraw(const QString& tag);
    QString currentText() const;         // the newest shown bar's; empty when none is shown
    QString currentActionLabel() const;  // empty when the newest bar has no action
    QStringList shownTexts() const;      // newest first
    // Runs the newest bar's action, as a click on its button does, and ends the bar.
    void triggerAction();
    // Ends the newest bar at once.
    void dismiss();
    // Every text ever shown here, in order (for tests and diagnostics).
    QStringList history() const;

    // The host of the window that holds `w`, created on first use.
    static MessageBarHost* of(QWidget* w);

signals:
    void messageShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Bar;
    void end(Bar* bar);
    void endAll(const std::function<bool(const Bar&)>& which);
    void place();
    void follow(PageStack* stack);
    void screenChanged();
    QVBoxLayout* m_layout = nullptr;
    QList<Bar*> m_bars;  // newest first
    QStringList m_history;
    QList<QPointer<PageStack>> m_followed;
};

// Shows the text in a message bar of the window that holds `context`.
void showMessage(QWidget* context, const QString& text, MessageAction action = {},
                 const QString& tag = {});
// MessageBarHost::withdraw on the window that holds `context`.
void withdrawMessages(QWidget* context, const QString& tag);

}  // namespace ui
