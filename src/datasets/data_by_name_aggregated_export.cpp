#include "datasets/data_by_name_aggregated_export.h"

#include <QString>
#include <exception>

#include "csv/csv.h"
#include "datasets/data_by_name_aggregated.h"
#include "operations/app_store.h"

namespace {

// Columns 1 to 24 are the means; unlike every other export, null is an empty field there.
csv::Field aggregatedExportField(std::size_t column, const store::Value* value) {
    constexpr std::size_t kFirstMean = 1;
    constexpr std::size_t kLastMean = 24;
    const bool mean = column >= kFirstMean && column <= kLastMean;
    if (mean && (value == nullptr || value->isNone())) return std::string();
    return exportField(value);
}

}  // namespace

std::string aggregatedDataCsv(const std::vector<store::Value>& records) {
    const auto& keys = aggregatedRecordKeys();
    const std::vector<std::string_view> columns(keys.begin(), keys.end());
    return recordsCsv(records, columns, aggregatedExportField);
}

void exportAggregatedDataByName(QWidget* context) {
    exportBox(context, boxes::kAggregatedDataName, aggregatedDataCsv,
              QString::fromLatin1(kAggregatedExportFileName),
              QStringLiteral("Aggregated data (by name) exported successfully!"),
              QStringLiteral("Exporting aggregated data\u2026"));
}
