#pragma once
// The process-wide store and the names of the program's boxes.

#include <typeindex>

#include "record/survey_response.h"
#include "store/store.h"

namespace boxes {
inline constexpr const char* kSurveyResponses = "surveyResponses";
inline constexpr const char* kAveragedDataName = "averagedDataName";
inline constexpr const char* kAveragedDataCode = "averagedDataCode";
inline constexpr const char* kAggregatedDataName = "aggregatedDataName";
}  // namespace boxes

// The one store of the process (created on first use, with SurveyResponseAdapter
// registered under type id 1).
store::Store& appStore();

// The value type of the surveyResponses box.
inline store::BoxType surveyResponseType() { return std::type_index(typeid(SurveyResponse)); }

// The open surveyResponses box (store::Error when it is not open).
store::Box& surveyBox();
// An open untyped box by name (store::Error when it is not open).
store::Box& dynamicBox(const char* name);
// The box by name in `s`, opened first (as `type`) when it is not open yet.
store::Box& ensureBoxOpen(store::Store& s, std::string_view name,
                          store::BoxType type = std::nullopt);
