/*
 * Writes the stored aggregated records out as a CSV file and tells the user how it went. The
 * export function reads every record of the aggregated box, the CSV function lays them out with
 * one column per key of aggregatedRecordKeys(), and the text then goes to FileExporter.
 */
#include "data_by_name_aggregated_export.h"

#include <QString>
#include <exception>

#include "app_store.h"
#include "csv/csv.h"
#include "data_by_name_aggregated.h"
#include "file_exporter.h"
#include "ui/message_bar.h"

std::string aggregatedDataCsv(const std::vector<store::Value>& records) {
    const auto& keys = aggregatedRecordKeys();
    // Columns 1 to 24 are the means; unlike every other export, null is an empty field
    // there.
    constexpr std::size_t kFirstMean = 1;
    constexpr std::size_t kLastMean = 24;

    csv::Writer writer;
    // One row buffer serves the whole file: it holds the header first, then each record overwrites
    // every cell, so nothing carries over from the record before.
    csv::OutRow row(keys.begin(), keys.end());
    writer.addRow(row);
    for (const store::Value& record : records) {
        record.asMap();  // throws when a stored value is not a record
        for (std::size_t c = 0; c < keys.size(); ++c) {
            const store::Value* v = record.find(keys[c]);
            const bool mean = c >= kFirstMean && c <= kLastMean;
            // An absent key and a stored none count alike: column 24 gives an empty field, column
            // 25 a csv::Null through exportField().
            row[c] = (mean && (v == nullptr || v->isNone())) ? csv::Field(std::string())
                                                             : exportField(v);
        }
        writer.addRow(row);
    }
    return writer.take();
}

void exportAggregatedDataByName(QWidget* context) {
    try {
        const std::string text = aggregatedDataCsv(dynamicBox(boxes::kAggregatedDataName).values());
        FileExporter::saveCsv(text, QString::fromLatin1(kAggregatedExportFileName));
    } catch (const std::exception& e) {
        ui::showMessage(context, QStringLiteral("Export failed: ") + QString::fromUtf8(e.what()));
        return;
    }
    ui::showMessage(context, QStringLiteral("Aggregated data (by name) exported successfully!"));
}
