#pragma once
// Raw survey data: the import of the survey platform's CSV files into surveyResponses,
// the raw export "raw_data.csv", and the message function of these operations.

#include <QtGlobal>
#include <functional>

// The import's and the export's pieces that speak no CSV, for the code that uses them
// together with the operations. Those that do (survey_rows.h, import_pipeline.h) are
// included where they are used, by code that links the csv library.
#include "datasets/import_limits.h"
#include "datasets/raw_export_text.h"
#include "datasets/response_time.h"
#include "datasets/windows1252.h"
#include "store/store.h"

class QWidget;

// The open surveyResponses box; opened (typed SurveyResponse) when it is not open.
// Throws store::Error (or std::system_error) when it cannot be opened. Only on the
// runner's thread (operation_runner.h), which holds the store.
store::Box& ensureSurveyBoxOpen();

// Called on the UI thread when an import has ended, with the rows it stored.
using ImportFinished = std::function<void(qint64 rowsStored)>;

// The whole import. Asks ui::filePicker() for CSV files on the UI thread, then queues
// the import as a writer of the operation runner: one file after another is decoded,
// parsed, checked and stored in batches of importBatchSize() records, all off the UI
// thread. A row whose eleven fields equal a stored response's (or one earlier in the
// import) is counted as already stored, not stored again. Its progress (bytes read of the
// files' total) is the runner's activity; its messages go to `context` by the reporter's
// rule: up to five failed-row bars while it runs (withdrawn when it ends), then the
// summaries and the closing line of importMessages, whose "Details" lists the failed rows.
// `onFinished`, when given, runs once the import has ended (also when nothing was picked
// or all data was cleared meanwhile).
void importData(QWidget* context, ImportFinished onFinished = {});

// Writes "raw_data.csv" into Downloads (FileExporter, on the UI thread) from the committed
// snapshot of surveyResponses, building the text off the UI thread; reports on `context`
// by the reporter's rule. `onFinished`, when given,
// is called on the UI thread after the closing message.
void exportRawData(QWidget* context, std::function<void()> onFinished = {});

// The pieces of the import and export, free of widgets and safe on any thread.
namespace rawdata {

inline constexpr int kBatchSize = 5000;      // records per store write (one batch)
inline constexpr int kShownRowFailures = 5;  // row failure bars per import

// Records per store write of the import: kBatchSize unless a test set another.
int importBatchSize();
void setImportBatchSize(int records);
// The limit the import applies: kMaxStoredResponses unless a test set another.
qint64 storedResponsesLimit();
void setStoredResponsesLimit(qint64 limit);
// Whether the import skips rows already stored (true; the benchmark compares without).
bool skipsDuplicates();
void setSkipDuplicates(bool skip);
// Test seam: runs inside each store write of an import, after its rows were checked
// against the stored ones and before they are written, on the runner's thread; it may
// throw as a failing write step would. Empty to remove.
void setBeforeStoreHook(std::function<void()> hook);

}  // namespace rawdata
