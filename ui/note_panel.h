#pragma once
// Notes kept in a screen's own area: an outcome worth reading at leisure (an import's
// summary with its failed rows) stays there, newest first, until the user closes it. It
// sits among the screen's controls, so it neither holds back the message bars nor covers
// another screen. Each note has a heading that says what it belongs to.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/message_bar.h"

class QFrame;
class QVBoxLayout;

namespace ui {

struct Note {
    QString heading;  // what it belongs to ("Import of a.csv at 12:31 PM")
    QString text;
    MessageAction action;  // runs without closing the note
};

class NotePanel : public QWidget {
    Q_OBJECT
public:
    // Notes kept at once; a further one drops the oldest.
    static constexpr int kMaxNotes = 3;

    explicit NotePanel(QWidget* parent = nullptr);

    void addNote(Note note);
    // Each note's heading and text joined by "\n", newest first.
    QStringList texts() const;
    // Closes the newest note (as its "Close" button does).
    void closeNewest();

    // The panel of the screen that holds `context`, or null when that screen has none.
    static NotePanel* of(QWidget* context);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close(QFrame* note);
    QVBoxLayout* m_layout = nullptr;
    QList<QFrame*> m_notes;  // newest first
};

// Keeps the note on the screen of `context` when it has a panel; otherwise shows it as a
// message bar (heading and text), with its action.
void showNote(QWidget* context, Note note);

}  // namespace ui
