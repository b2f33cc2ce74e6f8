// Fuzzes the whole import of one file: the bytes go through the import's reader in pieces,
// every record into a surveyResponses box in a temporary directory; then the box is closed
// and opened again and must hold exactly the stored records, equal field by field (within
// what the file format keeps of integers, as doubles; times are read to the millisecond it
// keeps, so they come back exactly).

#include <unistd.h>

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "datasets/import_pipeline.h"
#include "fuzz_check.h"
#include "record/survey_response.g.h"
#include "store/store.h"

namespace {

// Records per piece: small, so that a short input is handed over in several pieces.
constexpr std::size_t kPieceRecords = 3;
constexpr const char* kBoxName = "surveyResponses";

using fuzzcheck::check;

std::string g_home;

void removeHome() {
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
}

// The one place that calls the import's reader.
std::vector<rawdata::FileChunk> readPieces(const QByteArray& bytes) {
    std::vector<rawdata::FileChunk> pieces;
    rawdata::processFileInChunks(bytes, kPieceRecords, [&pieces](rawdata::FileChunk&& piece) {
        pieces.push_back(std::move(piece));
        return true;
    });
    return pieces;
}

void checkPieces(const std::vector<rawdata::FileChunk>& pieces, const QByteArray& bytes) {
    check(!pieces.empty() && pieces.back().last, "the last piece is marked");
    std::size_t records = 0;
    std::size_t failures = 0;
    std::uint64_t unlisted = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const rawdata::FileChunk& p = pieces[i];
        check(p.last == (i + 1 == pieces.size()), "only the last piece is marked");
        check(p.records.size() <= kPieceRecords, "a piece holds at most its records");
        check(p.error.isEmpty() || p.last, "only the last piece tells a file error");
        check(failures + p.failures.size() <= rawdata::kMaxListedFailures,
              "failures listed up to the limit");
        for (const rawdata::FailedRow& f : p.failures)
            check(f.text.size() <= rawdata::kMaxRowTextChars &&
                      f.error.size() <= rawdata::kMaxRowTextChars,
                  "failure texts are cut");
        records += p.records.size();
        failures += p.failures.size();
        unlisted += p.unlistedFailures;
    }
    // The reader in one piece gives the same.
    const rawdata::FileResult whole = rawdata::processFileBytes(bytes);
    check(whole.records.size() == records && whole.failures.size() == failures &&
              whole.unlistedFailures == unlisted,
          "pieces and the whole file agree");
    check(whole.error == pieces.back().error, "the same file error in pieces and whole");
    check(whole.empty == pieces.back().empty, "empty in pieces and whole");
}

// What the data file keeps of an integer: a double, read back truncated (saturated at the
// ends of the 64-bit range).
std::int64_t keptInteger(std::int64_t v) {
    const double d = static_cast<double>(v);
    if (d >= 9223372036854775807.0) return INT64_MAX;
    return static_cast<std::int64_t>(d);
}

void checkSame(const SurveyResponse& stored, const SurveyResponse& read) {
    check(read.questionId() == stored.questionId(), "questionId");
    check(read.answer() == stored.answer(), "answer");
    check(read.school() == stored.school(), "school");
    check(read.yearGroup() == stored.yearGroup(), "yearGroup");
    check(read.firstName() == stored.firstName(), "firstName");
    check(read.middleName() == stored.middleName(), "middleName");
    check(read.lastName() == stored.lastName(), "lastName");
    check(read.sex() == stored.sex(), "sex");
    check(read.beesScore().has_value() == stored.beesScore().has_value(), "beesScore present");
    if (stored.beesScore())
        check(*read.beesScore() == keptInteger(*stored.beesScore()), "beesScore");
    check(read.responseTime() == stored.responseTime(), "responseTime");
    check(read.responseTimeType() == stored.responseTimeType(), "responseTimeType");
}

std::unique_ptr<store::Store> openStore() {
    auto s = std::make_unique<store::Store>();
    s->setHomeDirectory(g_home);
    s->registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
    s->setLogSink([](std::string_view) {});
    return s;
}

const store::BoxType kSurveyType = std::type_index(typeid(SurveyResponse));

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/London", 0);
    tzset();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvela-import-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_home = pattern;
    std::atexit(removeHome);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<rawdata::FileChunk> pieces = readPieces(bytes);
    checkPieces(pieces, bytes);

    std::filesystem::remove(std::filesystem::path(g_home) / "surveyresponses.box");
    std::vector<SurveyResponsePtr> stored;
    {
        auto s = openStore();
        store::Box& box = s->openBox(kBoxName, kSurveyType);
        for (const rawdata::FileChunk& p : pieces) {
            if (p.records.empty()) continue;
            std::vector<store::Value> values;
            for (const SurveyResponsePtr& r : p.records) values.emplace_back(store::RecordPtr(r));
            // Every checked record is one the store takes.
            box.addAll(std::move(values));
            stored.insert(stored.end(), p.records.begin(), p.records.end());
        }
        check(box.length() == stored.size(), "every record stored");
        s->closeAll();
    }

    auto s = openStore();
    store::Box& box = s->openBox(kBoxName, kSurveyType);
    const std::vector<store::Value> values = box.values();
    check(values.size() == stored.size(), "the reopened box holds every stored record");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto* r = values[i].ifRecord<SurveyResponse>();
        check(r != nullptr, "a survey response reads back as one");
        checkSame(*stored[i], *r);
    }
    s->closeAll();
    return 0;
}
