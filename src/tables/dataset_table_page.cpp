/*
 * Builds table columns from record keys, and the page that shows a dataset's box through them.
 */
#include "tables/dataset_table_page.h"

#include <QtNumeric>
#include <cmath>

#include "record/record_values.h"
#include "record/value_text.h"
#include "screens/dataset_stale_bar.h"

TableColumn keyColumn(const QString& header, std::string key, const QString& missing,
                      KeyCell cell) {
    TableColumn c;
    c.header = header;
    // The lambdas hold their own copies of key and missing, since they run long after this call,
    // also on pool threads.
    if (cell == KeyCell::ShortNumber)
        c.text = [key, missing](const store::Value& r) {
            return record_values::shortText(r.find(key), missing);
        };
    else
        c.text = [key, missing](const store::Value& r) {
            return valuetext::valueTextOr(r.find(key), missing);
        };
    // Without number the model sorts the column by text and aligns it left.
    if (cell != KeyCell::Text)
        c.number = [key](const store::Value& r) { return sortNumber(r.find(key)); };
    return c;
}

std::optional<double> sortNumber(const store::Value* value) {
    // NaN stands for unreadable, so that and a stored infinity both fail isfinite and give
    // nullopt.
    const double d = record_values::readDouble(value, qQNaN());
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Only table.columns is moved from here, so order and reopen are still intact in the body.
DatasetTablePage::DatasetTablePage(const KeyedDataset& dataset, Table table, QWidget* parent)
    : RecordTablePage(table.title, std::move(table.columns), emptyDatasetText(dataset.dataset),
                      parent) {
    DatasetStaleBar::addTo(this, dataset.dataset, std::move(table.reopen));
    setRecordOrder(table.order);
    loadRecords(dataset.box);
}
