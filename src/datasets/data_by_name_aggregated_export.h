#pragma once
// Export of the aggregated dataset (box aggregatedDataName) as a CSV file.

#include <string>
#include <vector>

#include "store/value.h"

class QWidget;

inline constexpr const char* kAggregatedExportFileName = "aggregated_data_by_name.csv";

// The CSV text of the export: the 28 record keys as header, then one row per record in
// the order given. A null mean is an empty field; other missing values read null.
// Throws store::Error when a record is not a map.
std::string aggregatedDataCsv(const std::vector<store::Value>& records);

// Button "Export Aggregated Data (by year & sex)": writes aggregatedDataName to
// "aggregated_data_by_name.csv" in Downloads; failures show "Export failed: " + the text.
void exportAggregatedDataByName(QWidget* context);
