#pragma once
// The path the two derived datasets (averaged by name, aggregated by year and sex) share:
// each is a box of records under text keys that a writer of the runner rebuilds from its
// input, that exports as a CSV file to Downloads and that a table shows. A KeyedDataset
// describes one of them: its box, how it is built and written, its export's columns,
// field rule and texts. The functions here take the steps for either.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "datasets/dataset_state.h"
#include "operations/operation_runner.h"
#include "store/value.h"

class QWidget;

// ---- Records -----------------------------------------------------------------------------

using KeyedRecords = std::vector<std::pair<store::Key, store::Value>>;

// The store key of a record's text key; nothing when its UTF-8 is longer than a store key
// may be (255 bytes): the record is then left out and counted.
std::optional<store::Key> recordKey(const QString& key);

// What one build made: the records in the order they are written, and how many were left
// out because their key is too long.
struct BuiltRecords {
    KeyedRecords records;
    int leftOut = 0;
};

// ---- Export rules ------------------------------------------------------------------------

// A field of the dataset exports, as the CSV writer writes it; ExportNull reads "null".
struct ExportNull {};
using ExportField = std::variant<ExportNull, std::string, std::int64_t, double>;

// A stored value as a field of the dataset exports: text, integer and double as they are,
// null (or absent) as null, anything else in its standard text form.
ExportField exportField(const store::Value* value);

// The rule that turns a record's value under the column with this index (null when the
// record has no such key) into the field written there.
using ExportFieldRule = ExportField (*)(std::size_t column, const store::Value* value);

// CSV text of stored records: `columns` as the header line, then one row per record in
// the order given, each field the record's value under its column's header through
// `rule`. Throws store::Error when a record is not a map (or when `rule` throws).
std::string recordsCsv(const std::vector<store::Value>& records,
                       std::span<const std::string_view> columns, ExportFieldRule rule);

// ---- The description ---------------------------------------------------------------------

// How a build puts its records in the box.
enum class BoxWrite {
    // Emptied and refilled in one batch: after a run the box holds exactly its records,
    // and readers never see half a run. A failed write leaves the box empty.
    Replace,
    // Each record put under its key, in batches with progress; records of keys the run
    // does not make stay. A failed write keeps the batches written before it.
    Update,
};

// One dataset's description; each lives as long as the program (the steps below keep a
// reference to it in work they leave running).
struct KeyedDataset {
    Dataset dataset;  // whose out-of-date state the build keeps
    const char* box;

    // ---- Build: a writer of the runner of this kind.
    ops::Kind kind;
    const char* inputBox;
    store::BoxType inputType;
    // The dataset the input box holds, or nothing for the survey rows: the raw version the
    // build reflects is the one that dataset was built from.
    std::optional<Dataset> inputDataset;
    // Whether the build opens the boxes or fails when they are not open.
    ops::BoxOpening opening;
    BoxWrite write;
    // Pure, off the UI thread: the records from the input box's committed values.
    BuiltRecords (*build)(const std::vector<store::Value>& input);
    QString created;       // the closing message of a build that wrote every record
    QString failedPrefix;  // followed by the error's text
    // Said before `created` when records were left out: one, or more with "%1" the count.
    QString leftOutOne;
    QString leftOutMany;

    // ---- Export: the box as "<exportFileName>" in Downloads.
    QString exportFileName;
    std::span<const std::string_view> exportColumns;  // headers, and the keys they show
    ExportFieldRule exportRule;
    QString exported;     // the closing message of an export
    QString exportLabel;  // what the progress indicator shows meanwhile
};

// ---- The steps ---------------------------------------------------------------------------

// Rebuilds the dataset's box as a writer of the runner, after the writers started before
// it: its input read from a snapshot, the records built and written off the UI thread as
// `dataset.write` says, the state out of date while the box changes and current once it is
// flushed. Failures show "<failedPrefix><error>"; the closing messages go to `context` by
// the reporter's rule. `onFinished` (may be empty) is called on the UI thread at the end,
// with true when every record was written.
void rebuildDataset(QWidget* context, const KeyedDataset& dataset,
                    std::function<void(bool ok)> onFinished);

// The CSV text of the dataset's records in the order given. Throws as recordsCsv does.
std::string datasetCsv(const KeyedDataset& dataset, const std::vector<store::Value>& records);

// Writes the committed records of the dataset's box, as datasetCsv, to its file in
// Downloads; the text is built off the UI thread, the file saved on it. `exported`, or
// "Export failed: " and the error, goes to `context` by the reporter's rule.
void exportDataset(QWidget* context, const KeyedDataset& dataset);
