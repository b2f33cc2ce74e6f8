#pragma once
// Export of the aggregated dataset (box aggregatedDataName) as a CSV file.

#include <string>
#include <vector>

#include "datasets/keyed_dataset.h"
#include "store/value.h"

class QWidget;

inline constexpr const char* kAggregatedExportFileName = "aggregated_data_by_name.csv";

// The export's field rule (ExportFieldRule): columns 1 to 24 are the means and, unlike in
// every other export, a null mean is an empty field there.
ExportField aggregatedExportField(std::size_t column, const store::Value* value);

// The CSV text of the export: the 28 record keys as header, then one row per record in
// the order given. A null mean is an empty field; other missing values read null.
// Throws store::Error when a record is not a map.
std::string aggregatedDataCsv(const std::vector<store::Value>& records);

// Button "Export Aggregated Data (by year & sex)": writes aggregatedDataName to
// "aggregated_data_by_name.csv" in Downloads; failures show "Export failed: " + the text.
void exportAggregatedDataByName(QWidget* context);
