// Writes the seed box files of box_loader_fuzz with the store itself:
//   box_seed_generator <output folder>
// Each seed is the fuzz target's mode byte (see box_loader_fuzz.cpp) followed by a data file.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "record/survey_response.g.h"
#include "store/store.h"
#include "store/value.h"

namespace {

namespace fs = std::filesystem;

// The number varies the record: 1, 2 and 3 give a score of 0, one left at its default and a score
// of 2, and switch between both answers and both values of the time's flag.
std::shared_ptr<SurveyResponse> response(int n) {
    SurveyResponseFields r;
    r.questionId = QString::number(n);
    r.answer = n % 2 ? QStringLiteral("A lot") : QStringLiteral("Not at all");
    r.school = QStringLiteral("Hill School");
    r.yearGroup = QStringLiteral("7");
    r.firstName = QStringLiteral("Ann");
    r.lastName = QStringLiteral("Lee");
    r.sex = QStringLiteral("Female");
    if (n != 2) r.beesScore = n - 1;
    r.responseTime = store::DateTime{1'719'825'300'000'000 + n * 1'000'500, n % 2 == 0};
    r.responseTimeType = QStringLiteral("Submitted");
    return std::make_shared<SurveyResponse>(r);
}

// Copies the box file byte for byte behind the mode, hence binary streams on both sides. The mode
// is a raw number whose bits the fuzz target tests, not a printable digit.
void writeSeed(const fs::path& dir, const std::string& name, char mode, const fs::path& box) {
    std::ifstream in(box, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(dir / name, std::ios::binary);
    out.put(mode);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    // One folder per process: ctest runs this while other builds may run it too.
    const fs::path home =
        fs::temp_directory_path() / ("korvela-box-seeds-" + std::to_string(getpid()));
    // Process ids come round again: a folder left by an earlier run would otherwise be opened with
    // its old boxes, and the new values would be added to those.
    fs::remove_all(home);
    fs::create_directories(out);
    store::Store s;
    s.setHomeDirectory(home.string());
    s.registerAdapter(std::make_shared<SurveyResponseAdapter>(1));

    // Every kind of value, a replaced and a removed key, text keys.
    store::Box& values = s.openBox("values");
    values.add(store::Value());
    values.add(std::int64_t{-42});
    values.add(2.5);
    values.add(true);
    values.add(std::string("Grüße"));
    values.add(store::Value::bytes({0, 1, 255}));
    values.add(store::Value::intList({1, -2, 3}));
    values.add(store::Value::doubleList({0.5, -1e300}));
    values.add(store::Value::boolList({true, false}));
    values.add(store::Value::textList({"a", "", "ü"}));
    // Lists and maps are nested here, with a null and an empty map inside, so that decoding has to
    // descend into containers.
    values.add(store::List{store::Value(1), store::Value("x"), store::List{store::Value()}});
    values.add(store::Map{{store::Value("Sleep_Male"), store::Value(3.25)},
                          {store::Value(7), store::Value(store::Map{})}});
    values.add(store::RefList{"other", {store::Key::integer(3), store::Key::text("k")}});
    values.add(store::DateTime{-86'400'000'123, false});
    // Thirty digits, more than a 64-bit integer can hold.
    values.add(store::BigInt{"123456789012345678901234567890"});
    values.add(store::RecordPtr(response(1)));
    values.put(store::Key::text("Number of Responses"), std::int64_t{12});
    // Keys 2 and 3 were handed out by the adds above, so these two calls must follow them to
    // replace and remove something.
    values.put(store::Key::integer(2), 3.5);
    values.remove(store::Key::integer(3));
    // Closed before the file is copied; the same store then opens the second box.
    s.closeAll();
    writeSeed(out, "values", 0, home / "values.box");
    writeSeed(out, "values_checksums_fixed", 2, home / "values.box");
    // Mode 6 is bits 1 and 2 together. While the frames are whole they change no byte; they matter
    // once the fuzzer has altered a length or cut the file.
    writeSeed(out, "values_last_frame_stretched", 6, home / "values.box");

    store::Box& responses = s.openBox("surveyResponses", std::type_index(typeid(SurveyResponse)));
    for (int n = 1; n <= 3; ++n) responses.add(store::RecordPtr(response(n)));
    responses.remove(store::Key::integer(1));
    s.closeAll();
    // The store writes the file name in lower case, so the path differs from the box name. Mode 1
    // opens the box typed and leaves checksums alone, 2 reads the same bytes untyped, and 7 sets
    // all three bits.
    writeSeed(out, "responses_typed", 1, home / "surveyresponses.box");
    writeSeed(out, "responses_untyped", 2, home / "surveyresponses.box");
    writeSeed(out, "responses_typed_stretched", 7, home / "surveyresponses.box");
    fs::remove_all(home);
    return 0;
}
