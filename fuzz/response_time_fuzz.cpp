// Fuzzes the response-time reader of the import. Any text either reads as an instant or is
// refused with std::invalid_argument; an instant read holds only what the store keeps of it
// (whole milliseconds), and written in the export's form (and in the tables' form) it reads
// back as the same instant, UTC or local alike. The tuned reader reads every text as the plain
// one does, also from a reader that has just read a time of the text's minute (and so reads
// only its seconds on).
//
// Local times are those of Europe/London unless TZ is set: a zone with daylight saving.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "datasets/response_time.h"
#include "datasets/response_time_plain.h"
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

std::string shown(const std::optional<store::DateTime>& t) {
    return t ? valuetext::isoDateTime(*t) : std::string("refused");
}

void checkAsPlain(std::string_view text, const std::optional<store::DateTime>& tuned) {
    const std::optional<store::DateTime> plain = rawdata::readResponseTimePlainly(text);
    check(tuned == plain, "parseResponseTime reads as the plain reader", text, shown(plain));
    rawdata::ResponseTimeReader reader;
    // A time at the start of the text's minute first, when its first 16 bytes may start one.
    if (text.size() >= 16) reader.read(std::string(text.substr(0, 16)) + ":00");
    check(reader.read(text) == plain,
          "a reader after a time of the same minute reads as the plain one", text, shown(plain));
    check(reader.read(text) == plain, "a reader reading the text again reads as the plain one",
          text, shown(plain));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/London", 0);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<store::DateTime> read;
    try {
        read = rawdata::parseResponseTime(text);
    } catch (const std::invalid_argument&) {
    }
    checkAsPlain(text, read);
    if (!read) return 0;
    const store::DateTime t = *read;
    // Else the record imported would differ from itself read back from the store.
    check(store::asStored(t) == t, "a read instant is what the store keeps", text, "");
    checkReadsBack(t, text, valuetext::isoDateTime(t));
    checkReadsBack(t, text, valuetext::plainDateTime(t));
    return 0;
}
