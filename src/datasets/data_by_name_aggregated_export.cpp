/*
 * Gives the aggregated dataset its own field rule, under which a mean that is null or none becomes
 * an empty string, and passes the dataset to the shared CSV and export routines.
 */
#include "datasets/data_by_name_aggregated_export.h"

#include "datasets/data_by_name_aggregated.h"

ExportField aggregatedExportField(std::size_t column, const store::Value* value) {
    constexpr std::size_t kFirstMean = 1;
    constexpr std::size_t kLastMean = 24;
    const bool mean = column >= kFirstMean && column <= kLastMean;
    if (mean && (value == nullptr || value->isNone())) return std::string();
    return exportField(value);
}

std::string aggregatedDataCsv(const std::vector<store::Value>& records) {
    return datasetCsv(aggregatedDataset(), records);
}

void exportAggregatedDataByName(QWidget* context) { exportDataset(context, aggregatedDataset()); }
