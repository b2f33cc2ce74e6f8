#pragma once
// The navigation stack: open (push, with a back arrow) and return home (push a new home
// screen and discard every other screen in the same step).

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace ui {

class Page;

class PageStack : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override;

    // Takes ownership. The new top shows a back arrow when pages lie below it.
    void push(Page* page);
    // Removes and deletes (later) the top page; the first page cannot be popped.
    void pop();
    // Pushes home and discards every other page: home is left alone, without back arrow.
    void returnHome(Page* home);

    int depth() const;
    Page* top() const;
    Page* at(int index) const;  // 0 is the bottom
    bool contains(const Page* page) const;

    // The stack that holds a widget (walking up its parents), or null.
    static PageStack* of(const QWidget* w);

signals:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    // The mouse's back button goes back, as Alt+Left and Escape do.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void attach(Page* page);
    void discard(Page* page);
    void showTop(QWidget* focusTarget);
    QStackedLayout* m_layout = nullptr;
    // QWidget pointers: a page being destroyed is only a QWidget when it reports it.
    QList<QPointer<QWidget>> m_pages;
    // Per page: the control that had focus on the page below when it was opened, so
    // going back returns the keyboard to where it was.
    QHash<const Page*, QPointer<QWidget>> m_returnFocus;
};

// Convenience for screens: push onto the stack of the given widget's page. When `from` is
// in no stack (its screen was already removed) the new page is deleted instead.
void openPage(QWidget* from, Page* page);

}  // namespace ui
