#pragma once
// The text of the raw export "raw_data.csv": every stored response as a row, whole or in
// pieces made on two threads.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/value.h"

namespace rawdata {

// The text of "raw_data.csv" for the values of surveyResponses in key order.
// Throws std::runtime_error when a value is not a SurveyResponse.
std::string rawDataCsv(const std::vector<store::Value>& values);
// The same text handed to `put` in order, in pieces of about `pieceBytes` (a row is never
// split), so that the whole text is never held. Throws as rawDataCsv does, possibly after
// some pieces were put.
void rawDataCsvPieces(const std::vector<store::Value>& values,
                      const std::function<void(std::string_view piece)>& put,
                      std::size_t pieceBytes = std::size_t{1} << 20);

}  // namespace rawdata
