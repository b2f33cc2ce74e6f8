// SurveyResponse in the store: the worked example byte for byte, decoding by field index,
// the type checks, and time and integer precision across a reopen.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "record/survey_response.g.h"
#include "store/store.h"

namespace {

// Only hex digits count, so the spaces in the byte strings are layout. Two digits make a byte,
// high digit first: "21" gives 2, then 2 * 16 + 1 = 33. A single digit left at the end is dropped
// without an error.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    unsigned v = 0;
    int digits = 0;
    for (char c : hex) {
        // The cast keeps a negative char away from isxdigit, whose behaviour is undefined for such
        // values.
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        v = v * 16 + static_cast<unsigned>(std::stoi(std::string(1, c), nullptr, 16));
        if (++digits == 2) {
            out.push_back(static_cast<std::uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    return out;
}

// A file that cannot be opened reads as an empty vector, so callers assert the size before they
// use offsets. Binary mode keeps line end bytes as they are.
std::vector<std::uint8_t> readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Type byte 0x21 (33), field count 0x0b (11), then for each field its index, a tag and the value.
// Tag 00 is none and has no value; 04 is a text with a four-byte little-endian length before its
// UTF-8 bytes; 01 is an integer held as an eight-byte double, so the score 2 ends in 00 40. The
// time, tag 0x12, is a double of milliseconds, 1709629622000, and a last byte 01 for UTC.
const char* kWorkedExample =
    "21 0b 00 04 01 00 00 00 37 01 04 05 00 00 00 41 20 6c 6f 74 02 00 03 04 01 00 00 00 39 "
    "04 04 03 00 00 00 41 6e 6e 05 00 06 04 03 00 00 00 4c 65 65 07 04 06 00 00 00 46 65 6d "
    "61 6c 65 08 01 00 00 00 00 00 00 00 40 09 12 00 00 6f dc dd e0 78 42 01 0a 04 00 00 00 00";

// School and middle name stay unset and are stored as the none tags of fields 2 and 5. The empty
// responseTimeType is a present text of length 0, which must not turn into none.
SurveyResponseFields workedExample() {
    SurveyResponseFields r;
    r.questionId = "7";
    r.answer = "A lot";
    r.yearGroup = "9";
    r.firstName = "Ann";
    r.lastName = "Lee";
    r.sex = "Female";
    r.beesScore = 2;
    r.responseTime = store::DateTime{1709629622000000, true};  // 2024-03-05 09:07:02 UTC
    r.responseTimeType = "";
    return r;
}

store::RecordPtr record(const SurveyResponseFields& fields) {
    return std::make_shared<SurveyResponse>(fields);
}

// A store in a temporary directory; reset() starts a new store on the same files, as a
// restart of the program would.
struct SurveyStore {
    // Declared before the store, so it is destroyed after it: the store is gone before its
    // directory is removed.
    QTemporaryDir dir;
    std::optional<store::Store> s;
    SurveyStore() { reset(); }
    void reset() {
        s.reset();
        s.emplace();
        s->setHomeDirectory(dir.path().toStdString());
        s->setLogSink([](std::string_view) {});
        // Adapters belong to one store object, so each new store needs its own registration before
        // a box of records is opened.
        s->registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
    }
    // Call this again after reset() instead of keeping the reference, because the earlier box goes
    // with its store.
    store::Box& box() {
        return s->openBox("surveyResponses", std::type_index(typeid(SurveyResponse)));
    }
    // The file name is the box name in lower case.
    QString dataPath() const { return dir.filePath("surveyresponses.box"); }
};

// Decodes one record body (the bytes after the type byte 33).
store::RecordPtr decode(const std::vector<std::uint8_t>& body) {
    // The type byte is already consumed, so the adapter's type id plays no part here. Bad input
    // leaves as a store::Error, and bytes left over after the last field are not reported.
    SurveyResponseAdapter adapter;
    store::ByteReader r(body.data(), body.size());
    return adapter.read(r);
}

}  // namespace

TEST(SurveyResponseEncoding, WorkedExampleIsStoredAsTheDocumentedFrame) {
    // One record added alone, and in a batch (which finds the record type's encoder once).
    const std::vector<std::pair<const char*, std::function<void(store::Box&)>>> ways = {
        {"add", [](store::Box& box) { box.add(store::Value(record(workedExample()))); }},
        {"addAll",
         [](store::Box& box) {
             std::vector<store::Value> batch;
             batch.emplace_back(record(workedExample()));
             box.addAll(std::move(batch));
         }},
    };
    // Inside this loop the name store means the function from the table and hides the namespace.
    for (const auto& [name, store] : ways) {
        SCOPED_TRACE(name);
        // A new directory for each way, so the file holds exactly one frame.
        SurveyStore t;
        store(t.box());
        const auto file = readFile(t.dataPath());
        const auto value = fromHex(kWorkedExample);
        ASSERT_EQ(value.size(), 88u);
        // 101 = 4 bytes of length + 5 more bytes before the value + 88 of value + 4 closing bytes.
        // Both sizes are asserted first because the slices below would otherwise run past the end
        // of a shorter file.
        ASSERT_EQ(file.size(), 101u);
        // The length 0x65 is 101 and covers the whole frame, its own four bytes included.
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 9),
                  fromHex("65 00 00 00 00 00 00 00 00"));
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 9, file.begin() + 97), value);
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 97, file.end()), fromHex("e0 d9 55 03"));
    }
}

// The file is put in place before the box is first opened, so this tests reading without relying
// on what the current writer produces.
TEST(SurveyResponseEncoding, FixtureFileReadsBackAsTheWorkedExample) {
    SurveyStore t;
    const auto fixture = readFile(QString(KORVELA_FIXTURES) + "/store/worked_example.box");
    ASSERT_EQ(fixture.size(), 101u);
    {
        // The inner block closes the stream, so all bytes are written out before the box opens the
        // file.
        std::ofstream out(t.dataPath().toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(fixture.data()), 101);
    }
    auto& box = t.box();
    ASSERT_EQ(box.length(), 1u);
    const auto* r = box.values()[0].ifRecord<SurveyResponse>();
    ASSERT_NE(r, nullptr);
    const auto e = workedExample();
    EXPECT_EQ(r->questionId(), e.questionId);
    EXPECT_EQ(r->answer(), e.answer);
    EXPECT_EQ(r->school(), std::nullopt);
    EXPECT_EQ(r->yearGroup(), e.yearGroup);
    EXPECT_EQ(r->firstName(), e.firstName);
    EXPECT_EQ(r->middleName(), std::nullopt);
    EXPECT_EQ(r->lastName(), e.lastName);
    EXPECT_EQ(r->sex(), e.sex);
    EXPECT_EQ(r->beesScore(), 2);
    EXPECT_EQ(r->responseTime(), e.responseTime);
    EXPECT_EQ(r->responseTimeType(), "");
    EXPECT_EQ(box.autoKey(), 0);
}

TEST(SurveyResponseEncoding, AbsentOptionalFieldsRoundTrip) {
    SurveyStore t;
    SurveyResponseFields r;
    r.questionId = "10";
    r.answer = "Not at all";
    r.responseTime = store::DateTime{0, false};
    r.responseTimeType = "Local";
    t.box().add(store::Value(record(r)));
    const auto file = readFile(t.dataPath());
    // Fields 2 to 8 are each their index followed by the none tag.
    const auto absent = fromHex("02 00 03 00 04 00 05 00 06 00 07 00 08 00");
    // The fourteen bytes must stand together, which also proves that the fields are written in
    // index order with nothing between them.
    EXPECT_NE(std::search(file.begin(), file.end(), absent.begin(), absent.end()), file.end());

    t.reset();
    const auto* back = t.box().values().at(0).ifRecord<SurveyResponse>();
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->school() || back->yearGroup() || back->firstName() || back->middleName() ||
                 back->lastName() || back->sex() || back->beesScore());
    // Zero is a real time, the epoch, and not a sign of absence; the zone flag must come back too.
    EXPECT_EQ(back->responseTime(), (store::DateTime{0, false}));
    EXPECT_EQ(back->responseTimeType(), "Local");
}

// On disk a time is whole milliseconds, rounded down: 1709629622123456 keeps 123 ms and loses 456
// microseconds. Rounding down and cutting off differ only before 1970, where -1500 becomes -2000
// and not -1000.
TEST(SurveyResponseEncoding, TimesKeepMicrosecondsInMemoryAndWholeMillisecondsOnDisk) {
    struct Case {
        std::int64_t micros;
        bool utc;
        std::int64_t afterReopen;
    };
    const std::vector<Case> cases = {
        {1709629622000999, true, 1709629622000000},
        {1709629622123456, false, 1709629622123000},
        {-1500, true, -2000},  // before 1970: towards the earlier millisecond
        {-1000, false, -1000},
    };
    SurveyStore t;
    std::vector<store::RecordPtr> stored;
    for (const auto& c : cases) {
        auto r = workedExample();
        r.responseTime = store::DateTime{c.micros, c.utc};
        // The pointers are kept so that the check below can compare identity, not just equal
        // contents.
        stored.push_back(record(r));
        t.box().add(store::Value(stored.back()));
    }
    // The box hands back the very objects stored in this run.
    const auto now = t.box().values();
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(now[i].asRecord(), stored[i]);

    // From here the values come from the file, so the lost microseconds show.
    t.reset();
    const auto back = t.box().values();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto* r = back[i].ifRecord<SurveyResponse>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->responseTime(), (store::DateTime{cases[i].afterReopen, cases[i].utc})) << i;
    }
}

// Integers are stored as doubles, which hold every whole number up to 2^53 = 9007199254740992; the
// next one, 9007199254740993, would come back as 9007199254740992. In memory the score is 64-bit,
// so only a reopen can show a loss.
TEST(SurveyResponseEncoding, BeesScoresSurviveWithinTwoToThe53) {
    SurveyStore t;
    const std::vector<std::int64_t> scores = {-9, 0, 9, (std::int64_t{1} << 53),
                                              -(std::int64_t{1} << 53)};
    for (auto s : scores) {
        auto r = workedExample();
        r.beesScore = s;
        t.box().add(store::Value(record(r)));
    }
    t.reset();
    const auto back = t.box().values();
    for (std::size_t i = 0; i < scores.size(); ++i) {
        EXPECT_EQ(back[i].ifRecord<SurveyResponse>()->beesScore(), scores[i]);
    }
}

TEST(SurveyResponseDecoding, ReadsByFieldIndexMap) {
    const std::string dt = "12 00 00 6f dc dd e0 78 42 01";
    // Only the required fields, out of order, with a count that is not 11, an unknown index
    // and a repeated index whose later value wins.
    const auto body = fromHex("06 0a 04 00 00 00 00  09 " + dt +
                              " 00 04 01 00 00 00 31  01 04 01 00 00 00 78"
                              " 0e 02 00 00 00 00 00 00 f0 3f  01 04 01 00 00 00 79");
    // The shared pointer must stay alive while r is used, since r only points into it.
    const auto rec = decode(body);
    const auto* r = dynamic_cast<const SurveyResponse*>(rec.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->questionId(), "1");
    EXPECT_EQ(r->answer(), "y");
    EXPECT_FALSE(r->beesScore().has_value());
    EXPECT_FALSE(r->school().has_value());
    EXPECT_EQ(r->responseTime().microsSinceEpoch, 1709629622000000);
}

TEST(SurveyResponseDecoding, RefusesWrongOrMissingRequiredFields) {
    const std::string dt = " 09 12 00 00 6f dc dd e0 78 42 01";
    const std::string q = " 00 04 01 00 00 00 31";
    const std::string a = " 01 04 01 00 00 00 78";
    const std::string type = " 0a 04 00 00 00 00";
    struct Case {
        const char* name;
        std::string hex;
        const char* message;
    };
    // The first byte of each body is its field count and must match the entries that follow, or
    // the case would fail for another reason. "Bytes end early" does this on purpose: it claims 11
    // fields and has four. In the last case c3 opens a two-byte character and 28 cannot continue
    // it, so a text is checked even where its field is ignored.
    const std::vector<Case> cases = {
        {"field 10 missing", "03" + q + a + dt, nullptr},
        {"question id is an integer", "04 00 01 00 00 00 00 00 00 f0 3f" + a + dt + type, nullptr},
        {"field 9 is a text", "04" + q + a + " 09 04 00 00 00 00" + type, nullptr},
        {"field 8 is a floating-point number",
         "05" + q + a + " 08 02 00 00 00 00 00 00 f0 3f" + dt + type, nullptr},
        {"field 2 is an integer", "05" + q + a + " 02 01 00 00 00 00 00 00 f0 3f" + dt + type,
         nullptr},
        {"bytes end early", "0b" + q + a + dt + type, "Not enough bytes available."},
        {"malformed UTF-8 in a field", "04" + q + " 01 04 01 00 00 00 ff" + dt + type,
         "Malformed UTF-8 in a stored text."},
        {"malformed UTF-8 in an unused field",
         "05" + q + a + dt + type + " 0e 04 02 00 00 00 c3 28",
         "Malformed UTF-8 in a stored text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = fromHex(c.hex);
        try {
            decode(body);
            ADD_FAILURE() << "no error";
        } catch (const store::Error& e) {
            // Wrong or missing fields need only name a field in their message; the other errors
            // are matched word for word.
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            } else {
                EXPECT_NE(std::string(e.what()).find("field"), std::string::npos) << e.what();
            }
        }
    }
}

// Opening a box only checks each record; reading it comes later. The check must fail
// exactly where reading fails, with the same message, and pass over the same bytes.
TEST(SurveyResponseDecoding, CheckingAgreesWithReadingOnEveryInput) {
    const auto example = fromHex(kWorkedExample);
    // Reading starts at the field count, as in decode().
    const std::vector<std::uint8_t> body(example.begin() + 1, example.end());  // after type 33
    // The worked example's record with one field's bytes (from its index byte on) replaced.
    const auto withField = [&body](std::size_t at, std::size_t length, const std::string& hex) {
        std::vector<std::uint8_t> b(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at));
        const auto middle = fromHex(hex);
        b.insert(b.end(), middle.begin(), middle.end());
        b.insert(b.end(), body.begin() + static_cast<std::ptrdiff_t>(at + length), body.end());
        return b;
    };
    // Offsets in the body: answer (index 1) at 8, first name (4) at 28, score (8) at 60, time
    // (9) at 70.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs = {
        {"worked example", body},
        {"a name that is not ASCII", withField(28, 9, "04 04 04 00 00 00 5a 6f c3 ab")},
        {"a name of malformed UTF-8", withField(28, 9, "04 04 02 00 00 00 5a c3")},
        {"a long answer",
         withField(8, 11, "01 04 0c 00 00 00 61 20 6c 6f 74 20 6d 6f 72 65 21 21")},
        {"an empty answer", withField(8, 11, "01 04 00 00 00 00")},
        {"no score", withField(60, 10, "08 00")},
        {"a score of 2^63", withField(60, 10, "08 01 00 00 00 00 00 00 e0 43")},
        {"a score beyond 2^63", withField(60, 10, "08 01 00 00 00 00 00 00 f0 43")},
        {"a score that is not a number", withField(60, 10, "08 01 00 00 00 00 00 00 f8 7f")},
        {"a time out of range", withField(70, 11, "09 12 00 00 00 00 00 00 f0 7f 01")},
        {"a time just out of range", withField(70, 11, "09 12 00 80 e0 37 79 c3 41 43 01")},
        {"a time without zone", withField(70, 11, "09 10 00 00 6f dc dd e0 78 42")},
        {"the score as a text", withField(60, 10, "08 04 01 00 00 00 32")},
        {"fields out of order",
         fromHex("0b" + std::string(" 0a 04 00 00 00 00") + " 09 12 00 00 6f dc dd e0 78 42 01" +
                 " 00 04 01 00 00 00 31 01 04 01 00 00 00 78 02 00 03 00 04 00 05 00 06 00 07 00"
                 " 08 00")},
    };
    // Every shorter prefix, from no bytes at all to all but the last, so the input ends once at
    // each place inside each field.
    for (std::size_t n = 0; n < body.size(); ++n) {
        inputs.emplace_back("the example cut to " + std::to_string(n) + " bytes",
                            std::vector<std::uint8_t>(body.begin(), body.begin() + n));
    }
    SurveyResponseAdapter adapter;
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        // Turns a run into one text, either the bytes consumed or the error message, so a single
        // comparison covers success, position and failure. Each run gets its own reader and starts
        // at byte 0.
        const auto outcome = [&bytes](auto&& run) {
            store::ByteReader r(bytes.data(), bytes.size());
            try {
                run(r);
                return "read " + std::to_string(r.position()) + " bytes";
            } catch (const store::Error& e) {
                return std::string(e.what());
            }
        };
        const std::string reading = outcome([&](store::ByteReader& r) { adapter.read(r); });
        const std::string checking = outcome([&](store::ByteReader& r) { adapter.check(r); });
        // Only agreement is tested here: an input both refuse or both accept passes alike. What
        // reading should accept is left to the tests above.
        EXPECT_EQ(checking, reading);
    }
}

TEST(SurveyResponseDecoding, EqualTextsShareOneBuffer) {
    SurveyStore t;
    for (int i = 0; i < 3; ++i) t.box().add(store::Value(record(workedExample())));
    // The records added above each built their own texts; only those decoded from the file can
    // show the sharing.
    t.reset();
    const auto v = t.box().values();
    const auto* a = v[0].ifRecord<SurveyResponse>();
    const auto* b = v[2].ifRecord<SurveyResponse>();
    // These compare addresses, not characters, so equal texts in separate buffers would fail.
    EXPECT_EQ(a->sex()->constData(), b->sex()->constData());
    EXPECT_EQ(a->answer().constData(), b->answer().constData());
    EXPECT_EQ(a->firstName()->constData(), b->firstName()->constData());
}

// The type id alone decides equality, and the hash is that of the same int, so equal adapters hash
// alike.
TEST(SurveyResponseAdapterIdentity, EqualityAndHashFollowTheTypeId) {
    EXPECT_TRUE(SurveyResponseAdapter(1) == SurveyResponseAdapter(1));
    EXPECT_FALSE(SurveyResponseAdapter(1) == SurveyResponseAdapter(2));
    EXPECT_EQ(SurveyResponseAdapter(1).hash(), std::hash<int>{}(1));
}

TEST(SurveyResponseDecoding, RecordsOutliveTheirBoxAndMayBeReleasedOnAnyThread) {
    constexpr int kCount = 15000;  // records of several allocation blocks
    SurveyStore t;
    {
        std::vector<store::Value> batch;
        for (int i = 0; i < kCount; ++i) {
            auto r = workedExample();
            // Ids run from 1 to 14 and start again, while the score is the record's own position,
            // so a mixed-up record is noticed below.
            r.questionId = QString::number(i % 14 + 1);
            r.beesScore = i;
            batch.emplace_back(record(r));
        }
        t.box().addAll(std::move(batch));
    }
    // Reopening replaces the records made above with ones decoded from the file, whose memory is
    // what this test is about.
    t.reset();
    std::vector<store::Value> values = t.box().values();
    t.s.reset();  // the store and its boxes are gone; the records stay with their holders
    ASSERT_EQ(values.size(), static_cast<std::size_t>(kCount));
    // The second half is copied and then dropped from values, which leaves each of its records
    // with one holder.
    std::vector<store::Value> elsewhere(values.begin() + kCount / 2, values.end());
    values.resize(kCount / 2);
    // Moved, not copied, into the thread: a copy left here would keep the records alive, and the
    // worker would not be the one to release them.
    std::thread worker([held = std::move(elsewhere)]() mutable {
        std::int64_t sum = 0;
        for (const auto& v : held) sum += *v.ifRecord<SurveyResponse>()->beesScore();
        // The scores 7500 to 14999 add up as (first + last) * count / 2: (14999 + 7500) * 7500 / 2
        // = 84371250.
        EXPECT_EQ(sum, (std::int64_t{kCount} - 1 + kCount / 2) * (kCount - kCount / 2) / 2);
        // Releases the records while still on the worker thread.
        held.clear();
    });
    worker.join();
    // The first half must be intact after the other half was released elsewhere, even where
    // records of both halves lie in the same allocation block.
    for (int i = 0; i < kCount / 2; ++i) {
        const auto* r = values[static_cast<std::size_t>(i)].ifRecord<SurveyResponse>();
        ASSERT_EQ(r->beesScore(), i);
        ASSERT_EQ(r->questionId(), QString::number(i % 14 + 1));
        ASSERT_EQ(r->lastName(), "Lee");
    }
}
