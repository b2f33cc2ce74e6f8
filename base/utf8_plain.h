#pragma once
// The UTF-8 check written plainly, a byte at a time by the table of well-formed sequences:
// the reference that the fast check (utf8.h) is held to in the tests and the fuzz targets.

#include <string_view>

namespace base {

bool isValidUtf8Plain(std::string_view s);

}  // namespace base
