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

namespace ui {

class MessageBarHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDisplayMs = 4000;

    // Overlays the bottom of `window`, following its size.
    explicit MessageBarHost(QWidget* window);

    // How long each bar shows (kDisplayMs unless changed; tests shorten it).
    static int displayMs();
    static void setDisplayMs(int ms);

    void showMessage(const QString& text);
    QString currentText() const;     // empty when no bar is shown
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
    void showNext();
    void place();
    void display(const QString& text);
    QLabel* m_label = nullptr;
    QString m_current;
    QTimer m_timer;
    QQueue<QString> m_queue;
    QStringList m_history;
};

// Shows the text in a message bar of the window that holds `context`.
void showMessage(QWidget* context, const QString& text);

}  // namespace ui
