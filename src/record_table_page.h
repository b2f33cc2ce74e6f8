#pragma once
// The shape shared by the two dataset tables: a loading screen that reads every record
// of one box once, when it opens, and lists them as lazily drawn cards.

#include <vector>

#include "store/value.h"
#include "ui/card_list.h"
#include "ui/page.h"

class RecordTablePage : public ui::Page {
    Q_OBJECT
public:
    // The records shown, in the box's key order unless the table orders them.
    const std::vector<store::Value>& records() const { return m_records; }

protected:
    // `emptyText`: shown centred when the box holds no record; empty for a plain empty list.
    RecordTablePage(const QString& title, ui::CardList::Style style, int lineCount,
                    const QString& emptyText, QWidget* parent);

    // Reads the committed values of the box off the UI thread; a value that is not a map,
    // or a box that cannot be opened, ends the load with "Error: " + the error's text.
    void loadRecords(const char* boxName);

    // Puts the loaded records in the order shown; by default the box's key order stays.
    virtual void orderRecords(std::vector<store::Value>& /*records*/) const {}

    // The card of one record; called lazily, on the UI thread, for drawn entries only.
    virtual ui::Card card(const store::Value& record) const = 0;

private:
    void showRecords(std::vector<store::Value> records);
    ui::CardList::Style m_style;
    int m_lineCount;
    QString m_emptyText;
    std::vector<store::Value> m_records;
};
