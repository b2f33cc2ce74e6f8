#pragma once
// The tables of the two derived datasets: a record table page over the dataset's box (its
// KeyedDataset), with the bar that says when the dataset is out of date and the text that
// says where to get it while the box is empty. Each table names its title, its columns and
// the order its rows first show in.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datasets/keyed_dataset.h"
#include "tables/record_table_page.h"

// What a cell of a key column shows, and whether the column sorts by number.
enum class KeyCell {
    Text,         // the value's standard text form; sorts by text
    Number,       // the same; sorts by the value's number
    ShortNumber,  // at most two decimals (record_values::shortText); sorts by number
};

// A column of one record key: its value as `cell` says, or `missing` when the key is
// absent or holds null.
TableColumn keyColumn(const QString& header, std::string key, const QString& missing, KeyCell cell);

// The number a cell sorts by: the value read as a number, nothing when it does not read as
// a finite one.
std::optional<double> sortNumber(const store::Value* value);

class DatasetTablePage : public RecordTablePage {
    Q_OBJECT
protected:
    struct Table {
        QString title;
        std::vector<TableColumn> columns;
        RecordOrder order = nullptr;  // the box's key order when null
        // A fresh copy of the screen, opened in its place after a rebuild from the bar.
        std::function<ui::Page*()> reopen;
    };

    // Loads the dataset's box once, off the UI thread, as RecordTablePage does.
    DatasetTablePage(const KeyedDataset& dataset, Table table, QWidget* parent);
};
