#pragma once
// The shape shared by the record tables (the raw data and the two datasets): a loading
// screen that reads every value of one box once, when it opens, and lists them as lazily
// drawn cards.

#include <vector>

#include "store/store.h"
#include "store/value.h"
#include "ui/card_list.h"
#include "ui/page.h"

class RecordTablePage : public ui::Page {
    Q_OBJECT
public:
    // The records shown, in the box's key order unless the table orders them.
    const std::vector<store::Value>& records() const { return m_records; }
    // The list of cards; null until the records are in, and while the empty text shows.
    ui::CardList* list() const { return m_list; }

protected:
    // `emptyText`: shown centred when the box holds no record; empty for a plain empty list.
    RecordTablePage(const QString& title, ui::CardList::Style style, int lineCount,
                    const QString& emptyText, QWidget* parent);

    // Throws when the table cannot show the value. Called off the UI thread on every value.
    using RecordCheck = void (*)(const store::Value&);
    // The check of the dataset tables: every value is a map.
    static void requireMap(const store::Value& value);

    // Reads the committed values of the box (opened with `type`) off the UI thread; a value
    // that fails `check`, or a box that cannot be opened, ends the load with "Error: " +
    // the error's text.
    void loadRecords(const char* boxName, store::BoxType type = std::nullopt,
                     RecordCheck check = &RecordTablePage::requireMap);

    // Puts the loaded records in the order shown; by default the box's key order stays.
    virtual void orderRecords(std::vector<store::Value>& /*records*/) const {}

    // The card of one record; called lazily, on the UI thread, for drawn entries only.
    virtual ui::Card card(const store::Value& record) const = 0;

    // Called once the list is shown (not when the empty text is).
    virtual void listShown(ui::CardList* /*list*/) {}

private:
    void showRecords(std::vector<store::Value> records);
    ui::CardList::Style m_style;
    int m_lineCount;
    QString m_emptyText;
    std::vector<store::Value> m_records;
    ui::CardList* m_list = nullptr;
};
