#pragma once
// Transient message bars (snack bars) at the bottom of a window: each shows for four
// seconds, later ones wait in a queue. The shown bar is a QLabel with the text as its
// accessible name, so screen readers (and tests) can read it.

#include <QLabel>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPushButton;

namespace ui {

// A button at the end of a bar ("Open folder", "Details"); runs on the UI thread.
struct MessageAction {
    QString label;
    std::function<void()> run;
    // The bar stays, with a "Close" button, until the user closes it (a summary worth
    // reading); its action then leaves it shown. A later message shows before it, and it
    // comes back after.
    bool staysUntilClosed = false;
    explicit operator bool() const { return !label.isEmpty() && run; }
};

class MessageBarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 4000;

    // Overlays the bottom of `window`, following its size.
    explicit MessageBarHost(QWidget* window);

    // How long each bar shows (kDisplayMs unless changed; tests shorten it).
    static int displayMs();
    static void setDisplayMs(int ms);

    // `tag` groups bars that can be withdrawn together.
    void showMessage(const QString& text, MessageAction action = {}, const QString& tag = {});
    // Drops the waiting bars with this tag, and ends the shown one when it has it.
    void withdraw(const QString& tag);
    QString currentText() const;         // empty when no bar is shown
    QString currentActionLabel() const;  // empty when the shown bar has no action
    // Runs the shown bar's action, as a click on its button does, and ends the bar.
    void triggerAction();
    // Ends the shown bar at once (as its "Close" button does); the next one shows.
    void dismiss();
    // Whether the shown bar stays until it is closed.
    bool currentStays() const { return m_showing && m_current.action.staysUntilClosed; }
    QStringList pendingTexts() const;
    // Every text ever shown or queued here, in order (for tests and diagnostics).
    QStringList history() const;

    // The host of the window that holds `w`, created on first use.
    static MessageBarHost* of(QWidget* w);

signals:
    void messageShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QString text;
        MessageAction action;
        QString tag;
    };
    void showNext();
    void place();
    void display(Entry entry);
    QLabel* m_label = nullptr;
    QPushButton* m_actionButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    Entry m_current;
    bool m_showing = false;  // a bar is shown (timed, or staying until closed)
    QTimer m_timer;
    QQueue<Entry> m_queue;
    QStringList m_history;
};

// Shows the text in a message bar of the window that holds `context`.
void showMessage(QWidget* context, const QString& text, MessageAction action = {},
                 const QString& tag = {});
// MessageBarHost::withdraw on the window that holds `context`.
void withdrawMessages(QWidget* context, const QString& tag);

}  // namespace ui
