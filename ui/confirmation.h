#pragma once
// A seam for the modal confirmation before a destructive action, as file_dialogs.h is for
// the file dialogs: screens ask confirmer(), tests install an answer of their own and see
// what was asked, without reaching for a modal widget.

#include <QString>
#include <vector>

class QDialog;
class QWidget;

namespace ui {

struct Confirmation {
    QString title;   // the dialog's window title and heading
    QString text;    // says exactly what the action does
    QString action;  // the destructive button, e.g. "Delete"; "Cancel" stands beside it
};

class Confirmer {
public:
    virtual ~Confirmer() = default;
    // True only when the user chose the action; Cancel, Escape or closing give false.
    virtual bool confirm(QWidget* parent, const Confirmation& c) = 0;
};

// A modal dialog whose default button (Enter) is "Cancel": Enter alone never destroys.
class DialogConfirmer : public Confirmer {
public:
    bool confirm(QWidget* parent, const Confirmation& c) override;
    // The dialog, not yet shown (accepted means confirmed): for screenshots and key tests.
    static QDialog* makeDialog(QWidget* parent, const Confirmation& c);
};

// Answers every question with a preset answer and keeps what was asked.
class PresetConfirmer : public Confirmer {
public:
    explicit PresetConfirmer(bool answer) : m_answer(answer) {}
    bool confirm(QWidget*, const Confirmation& c) override {
        asked.push_back(c);
        return m_answer;
    }
    void setAnswer(bool answer) { m_answer = answer; }
    std::vector<Confirmation> asked;

private:
    bool m_answer;
};

// The current confirmer: the dialog by default; nullptr restores it. The caller keeps
// ownership of what it installs.
Confirmer& confirmer();
void setConfirmer(Confirmer* c);

}  // namespace ui
