#pragma once
// The response-time grammar of response_time.h read the plain way: left to right, every
// field where the grammar puts it, no fixed places and no memory of the last minute. Slower
// than readResponseTime; it is what the tuned reader is held to (tests, fuzzing).

#include <optional>
#include <string_view>

#include "record/value_text.h"
#include "store/value.h"

namespace rawdata {

// What readResponseTime gives for `text`: the instant, or std::nullopt for a text that is
// not a response time.
std::optional<store::DateTime> readResponseTimePlainly(std::string_view text);
std::optional<store::DateTime> readResponseTimePlainly(std::string_view text,
                                                       valuetext::LocalZone& zone);

}  // namespace rawdata
