#pragma once
// A screen: a title bar (back arrow when it is not the first screen, title, optional
// widgets at its right end) over a body. Pages live in a PageStack.
//
// Keyboard and screen readers, for every screen: opening a page focuses its first
// control; Tab walks the controls top to bottom; Enter, Return and Space press the
// focused button; Alt+Left, Escape and the mouse's back button go back. Every control
// carries its label as its accessible name (icon buttons: "Back", "Home"), and every list
// model answers Qt::AccessibleTextRole with the entry's visible lines joined by "\n"
// (ui::CardListModel does this for the card lists).

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QHBoxLayout;
class QStackedLayout;

namespace ui {

class PageStack;

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(const QString& title, QWidget* parent = nullptr);
    ~Page() override;

    QString title() const;
    void setTitle(const QString& title);
    // The title sits at the left after the back arrow unless centred (the home screen).
    void setTitleCentered(bool centered);
    // Whether the title bar shows the back arrow (the page lies above another).
    bool isBackVisible() const;

    // Installs the body (owned by the page). A scrollable body sits in a vertical
    // scroll area so long screens work in a small window.
    void setBody(QWidget* body, bool scrollable = true);
    QWidget* body() const;

    // Widgets at the right end of the title bar (the pickers' sort chips).
    void addTitleBarWidget(QWidget* w);
    // A bar under the title bar, above the body, loading indicator and error alike
    // (owned by the page); it shows and hides itself.
    void addBanner(QWidget* banner);

    // Loading screens: a centred progress indicator replaces the body while loading;
    // a non-empty error replaces it with "Error: " + text. setError("") clears it.
    void setLoading(bool loading);
    bool isLoading() const;
    void setError(const QString& text);
    QString errorText() const;
    // Runs `load`, the reading of the screen's data; when it throws, shows the exception's
    // text as the error, ends loading and returns false.
    bool loadOrShowError(const std::function<void()>& load);

    // A message bar at the bottom of this page's window (4 s each, later ones queued).
    void showMessage(const QString& text);

    // The stack holding this page, or null once it was removed.
    PageStack* stack() const;
    // True while the page is still in a page stack (operations report only then).
    bool isInStack() const;

signals:
    void backRequested();

private:
    friend class PageStack;
    void setBackVisible(bool visible);
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace ui
