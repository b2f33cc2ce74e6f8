#pragma once
// The shared body of the two student pickers (SelectNamePage, SelectAveragedNamePage):
// the entries, the four sort orders with their chips in the title bar, a search field
// with the count of the students shown, and the lazily drawn list of tiles (title,
// "Year ..." subtitle, chevron). Each picker supplies how its entries are read from its
// box and which screen a tap opens.
//
// Keyboard: the search field has the focus when the picker opens; Enter in it opens the
// first student listed, Down moves into the list, Escape clears the field and, when it
// is already empty, goes back.

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "record/student_identity.h"
#include "store/store.h"
#include "store/value.h"
#include "ui/page.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
namespace ui {
class CardList;
}

class StudentPickerPage : public ui::Page {
    Q_OBJECT
public:
    enum class SortMode { FirstName, Surname, YearGroup, YearSurname };

    SortMode sortMode() const { return m_sortMode; }
    // Stores the mode and sorts the held list again (also when the mode is unchanged).
    void setSortMode(SortMode mode);

    // The list of tiles and the chip of a mode (for keyboard focus and tests).
    ui::CardList* list() const { return m_list; }
    QAbstractButton* chip(SortMode mode) const;

    // The search field and the count under it ("37 of 1,500 students").
    QLineEdit* searchField() const { return m_search; }
    QLabel* countLabel() const { return m_count; }
    // Shows only the students whose name holds every word of `query` (ignoring case and
    // accents, in any of the name's parts), in the current sort order.
    void setSearchText(const QString& query);

    // A name or query folded for searching: accents dropped, case folded, hyphens and
    // dashes read as spaces, apostrophes dropped, white space collapsed ("Zoë
    // García-Núñez" -> "zoe garcia nunez").
    static QString searchKey(const QString& text);
    // Whether the folded name holds every word of the folded query (an empty query matches).
    static bool matchesSearch(const QString& nameKey, const QString& queryKey);

    // The year group as an integer for ordering: the text trimmed and read as a whole
    // number, 999999 when it is not one.
    static long long yearAsIntOrMax(const QString& text);
    // Numeric year groups in numeric order, then the rest; equal numbers (" 7" and "7")
    // are ordered by their untrimmed texts. <0, 0, >0.
    static int compareYearGroup(const QString& a, const QString& b);

    // Reads the box again (after a student's data was deleted); the search stays.
    void reload();

protected:
    // One line of the list. All texts are non-null.
    struct StudentEntry {
        QString displayName;  // the tile's title
        QString fullName;     // the averaged picker's name handed on (empty in the raw one)
        QString firstName;
        QString lastName;
        QString yearGroup;
        QString searchKey = {};        // searchKey(displayName), filled in when loaded
        StudentIdentity student = {};  // the raw picker's student handed on
    };

    // Entries collected by a key: an entry whose key came before replaces that entry in
    // its first position, so each key is listed once, in first-seen order, as last seen.
    class EntriesByKey {
    public:
        void add(const QString& key, StudentEntry entry);
        std::vector<StudentEntry> take() { return std::move(m_entries); }

    private:
        std::vector<StudentEntry> m_entries;
        QHash<QString, std::size_t> m_positionOfKey;
    };

    // Builds the entries from a snapshot of the box's values; may throw (the text of the
    // error becomes the screen's error). Runs off the UI thread: touches only its input.
    using EntryBuilder = std::function<std::vector<StudentEntry>(const std::vector<store::Value>&)>;
    // The box the entries come from (its committed snapshot, taken off the UI thread).
    struct BoxSource {
        const char* box;
        store::BoxType type;
    };
    // The screen a tap on an entry opens.
    using Opener = std::function<ui::Page*(const StudentEntry&)>;

    StudentPickerPage(BoxSource source, EntryBuilder build, Opener open, QWidget* parent);

    // What the screen says when the box gives no student: what is missing, where to get it.
    void setEmptyText(const QString& text) { m_emptyText = text; }

    // Sorts by mode; every text comparison is ordinal (capitals before small letters).
    static void applySort(std::vector<StudentEntry>& entries, SortMode mode);

    void resizeEvent(QResizeEvent* event) override;

private:
    void loadStudents(const BoxSource& source, EntryBuilder build);
    void applyLoaded(std::vector<StudentEntry> entries, const QString& error);
    void refreshList();
    void openEntry(int row);

    Opener m_open;
    BoxSource m_source;
    EntryBuilder m_build;
    QString m_emptyText;
    SortMode m_sortMode = SortMode::YearSurname;
    std::vector<StudentEntry> m_entries;
    std::vector<std::size_t> m_shown;  // positions in m_entries of the listed entries
    QString m_queryKey;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    ui::CardList* m_list = nullptr;
    std::vector<QAbstractButton*> m_chips;  // in SortMode order
    QScrollArea* m_strip = nullptr;
    int m_fullStripWidth = 0;
};
