#pragma once
// "Clear All Data": empties every box of the program in place.

#include <QString>
#include <optional>

#include "store/store.h"

namespace ops {
class Writer;
}

// Empties surveyResponses, averagedDataName, averagedDataCode and aggregatedDataName without
// closing a box or deleting a file: each data file is cut to 0 bytes, each box's automatic key
// goes back to -1 (the next import starts at key 0). A box that is not open is opened first
// (surveyResponses with its record type, the others untyped).
//
// Every box is tried, whatever happened to the others, twice: the second attempt only matters
// when the first failed. Errors never propagate.
//
// Clear All Data runs it as a writer of the operation runner (operation_runner.h), under
// the store lock, after the writer that was running has stopped.
//
// Each emptied box is flushed to the device, and the copies of damaged data file tails
// that opening kept aside beside the boxes (they hold student rows) are deleted.
//
// Returns nullopt when every box ended up empty and no copy was left. Otherwise returns the text of
// the first error met for a box that none of its attempts could empty; its entries stay where they
// were.
//
// This one works on the application's store and also forgets the import's fingerprints and
// marks the datasets out of date where needed; on the runner's thread, inside a commit.
std::optional<QString> softClearStoreData();

// The boxes alone, on a given store (tests).
std::optional<QString> softClearStoreData(store::Store& store);

// The Clear All Data writer: empties everything as above, then reports "All data cleared."
// or "Error clearing data: " with the error.
void clearAllDataWriter(ops::Writer& w);
