/*
 * Keeps a stack of closable notes inside a screen and hides itself while it is empty. addNote()
 * builds a frame per note and puts it first in both m_notes and the layout. The Close button,
 * Escape, closeNewest() and the limit on kept notes all go through close(), which also hands on
 * the keyboard focus. showNote() picks the panel of the enclosing Page, or a message bar when
 * there is none.
 */
#include "ui/note_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/page.h"

namespace ui {

namespace {
// Dynamic property on each note's frame that holds heading and text together, so texts() need not
// search the frame for its labels.
const char* const kTextProperty = "noteText";
}  // namespace

NotePanel::NotePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NotePanel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    hide();
}

void NotePanel::addNote(Note note) {
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Note"));
    frame->setProperty(kTextProperty, note.heading + QLatin1Char('\n') + note.text);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(16, 10, 8, 10);
    outer->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    auto* heading = new QLabel(note.heading, frame);
    heading->setObjectName(QStringLiteral("NoteHeading"));
    heading->setWordWrap(true);
    heading->setTextFormat(Qt::PlainText);
    top->addWidget(heading, 1);
    if (note.action) {
        auto* action = new QPushButton(note.action.label, frame);
        action->setObjectName(QStringLiteral("NoteAction"));
        action->setAccessibleName(note.action.label);
        action->setCursor(Qt::PointingHandCursor);
        action->installEventFilter(this);
        // The callback is copied into the connection, because the note itself is gone when
        // addNote() returns.
        connect(action, &QPushButton::clicked, this, [run = note.action.run] { run(); });
        top->addWidget(action, 0, Qt::AlignTop);
    }
    auto* closeButton = new QPushButton(QStringLiteral("Close"), frame);
    closeButton->setObjectName(QStringLiteral("NoteClose"));
    closeButton->setAccessibleName(QStringLiteral("Close"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->installEventFilter(this);
    connect(closeButton, &QPushButton::clicked, this, [this, frame] { close(frame); });
    top->addWidget(closeButton, 0, Qt::AlignTop);
    outer->addLayout(top);
    auto* text = new QLabel(note.text, frame);
    text->setObjectName(QStringLiteral("NoteText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);  // names can be copied
    text->setAccessibleName(note.text);
    outer->addWidget(text);

    m_notes.prepend(frame);
    m_layout->insertWidget(0, frame);
    frame->show();  // the panel may be shown already
    while (m_notes.size() > kMaxNotes) close(m_notes.last());
    show();
    // A fourth note causes this signal twice, once from close() dropping the oldest and once here,
    // so the signals do not count the notes.
    emit changed();
}

QStringList NotePanel::texts() const {
    QStringList out;
    for (const QFrame* f : m_notes) out << f->property(kTextProperty).toString();
    return out;
}

void NotePanel::closeNewest() {
    if (!m_notes.isEmpty()) close(m_notes.first());
}

NotePanel* NotePanel::of(QWidget* context) {
    for (QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        // The nearest Page decides, even if it has no panel: the search does not go on to an outer
        // one. A null context gives null.
        if (qobject_cast<Page*>(w)) return w->findChild<NotePanel*>();
    }
    return nullptr;
}

bool NotePanel::eventFilter(QObject* watched, QEvent* event) {
    // Escape on a note's button closes the note; it does not go back a screen.
    const bool escape =
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    auto* button = qobject_cast<QWidget*>(watched);
    if (escape && button) {
        for (QFrame* f : std::as_const(m_notes)) {
            // Both the action and the Close button are watched, so the note is found by ancestry
            // rather than by comparing buttons.
            if (!f->isAncestorOf(button)) continue;
            event->accept();
            // ShortcutOverride is only accepted, which makes Qt send the key press that then
            // closes the note.
            if (event->type() == QEvent::KeyPress) close(f);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotePanel::close(QFrame* note) {
    // The frame lives on until the event loop deletes it, so a repeated close of the same note
    // must stop here.
    if (!m_notes.removeOne(note)) return;
    // The keyboard stays on this screen, on the next note or after the panel.
    const bool hadFocus = note->isAncestorOf(focusWidget());
    m_layout->removeWidget(note);
    // Hiding the frame can move the focus, which is why hadFocus is read before this.
    note->hide();
    note->deleteLater();  // its button may be the one being clicked
    if (m_notes.isEmpty()) hide();
    if (hadFocus) {
        if (!m_notes.isEmpty())
            m_notes.first()->findChild<QPushButton*>(QStringLiteral("NoteClose"))->setFocus();
        else if (QWidget* next = nextInFocusChain())
            next->setFocus(Qt::TabFocusReason);
    }
    emit changed();
}

void showNote(QWidget* context, Note note) {
    if (NotePanel* panel = NotePanel::of(context)) {
        panel->addNote(std::move(note));
        return;
    }
    // As a bar the note ends when its action runs or its time is up, unlike a note in a panel.
    showMessage(context, note.heading + QLatin1Char('\n') + note.text, std::move(note.action));
}

}  // namespace ui
