// Fuzzes the response-time reader of the import. Any text either reads as an instant or is
// refused with std::invalid_argument; an instant read holds only what the store keeps of it
// (whole milliseconds), and written in the export's form (and in the tables' form) it reads
// back as the same instant, UTC or local alike.
//
// Local times are those of Europe/London unless TZ is set: a zone with daylight saving.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

#include "datasets/raw_data.h"
#include "fuzz_check.h"
#include "record/value_text.h"
#include "store/stored_time.h"

namespace {

void check(bool ok, const char* what, std::string_view text, const std::string& written) {
    if (ok) return;
    const std::string detail =
        "input: \"" + std::string(text) + "\"\nwritten: \"" + written + "\"\n";
    fuzzcheck::check(false, what, detail.c_str());
}

void checkReadsBack(const store::DateTime& t, std::string_view text, const std::string& written) {
    store::DateTime again;
    try {
        again = rawdata::parseResponseTime(written);
    } catch (const std::invalid_argument&) {
        check(false, "a written instant is accepted", text, written);
    }
    // The written form has every millisecond digit: exact.
    check(again == t, "a written instant reads back as the same instant", text, written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/London", 0);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    store::DateTime t;
    try {
        t = rawdata::parseResponseTime(text);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    // Else the record imported would differ from itself read back from the store.
    check(store::asStored(t) == t, "a read instant is what the store keeps", text, "");
    checkReadsBack(t, text, valuetext::isoDateTime(t));
    checkReadsBack(t, text, valuetext::plainDateTime(t));
    return 0;
}
