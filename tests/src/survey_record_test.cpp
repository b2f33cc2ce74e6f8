// The record's texts are interned: records of one import share them, keep them after the
// import and its interner are gone, and may be read on another thread while the file is
// still being read.
#include <gtest/gtest.h>

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datasets/import_pipeline.h"
#include "datasets/raw_data.h"
#include "record/survey_response.h"

namespace {

// Builds a CSV whose cells all follow from the row number, so expectRow can work out the same
// values from i alone; the two must change together. Row 20, for example, has question 20 % 14 + 1
// = 7, answer "Not at all" (even row), first name Ann20 and score 20 % 19 - 9 = -8.
QByteArray csvOf(int rows) {
    QByteArray csv =
        "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,BeesScore,"
        "ResponseTime,ResponseTimeType\r\n";
    for (int i = 0; i < rows; ++i) {
        // A name per row (the pool grows past its first block), shared answers and schools.
        csv += QByteArray::number(i % 14 + 1) + "," + (i % 2 ? "A lot" : "Not at all") +
               ",Hill School,7,Ann" + QByteArray::number(i) + ",,L\xC3\xA9" + "e,Female," +
               QByteArray::number(i % 19 - 9) + ",2024-03-05T09:07:02Z,Submitted\r\n";
    }
    return csv;
}

// Recomputes the cells of csvOf's row i and compares them with the record. A failed ASSERT leaves
// just this function, so a caller's loop goes on to the next row.
void expectRow(const SurveyResponse& r, int i) {
    ASSERT_EQ(r.questionId(), QString::number(i % 14 + 1));
    ASSERT_EQ(r.answer(), i % 2 ? QStringLiteral("A lot") : QStringLiteral("Not at all"));
    ASSERT_EQ(r.school(), QStringLiteral("Hill School"));
    ASSERT_EQ(r.firstName(), QStringLiteral("Ann") + QString::number(i));
    ASSERT_EQ(r.middleName(), QString(""));
    ASSERT_EQ(r.lastName(), QStringLiteral("L\u00e9e"));
    // The UTF-8 form is checked beside the QString one. The literal is split because a hex escape
    // takes in all hex digits that follow: "\xA9e" would be read as one number.
    ASSERT_EQ(r.utf8(SurveyField::LastName),
              "L\xC3\xA9"
              "e");
    ASSERT_EQ(r.beesScore(), i % 19 - 9);
}

TEST(ImportedRecords, ShareRepeatedTextsAndKeepThemAfterTheImport) {
    const rawdata::FileResult file = rawdata::processFileBytes(csvOf(6000));
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    ASSERT_EQ(file.records.size(), 6000u);
    for (int i = 0; i < 6000; ++i) expectRow(*file.records[static_cast<std::size_t>(i)], i);
    // Rows 1 and 5999 are both odd, so both answer "A lot"; school and sex are the same in all
    // rows, while the first names are Ann1 and Ann5999.
    const SurveyResponse& a = *file.records[1];
    const SurveyResponse& b = *file.records[5999];
    // Addresses are compared, not contents: two equal but separate copies of the text would fail
    // here.
    EXPECT_EQ(a.answer().constData(), b.answer().constData());
    EXPECT_EQ(a.school()->constData(), b.school()->constData());
    EXPECT_EQ(a.entry(SurveyField::Sex), b.entry(SurveyField::Sex));
    EXPECT_NE(a.entry(SurveyField::FirstName), b.entry(SurveyField::FirstName));
}

TEST(ImportedRecords, AreMadeOrReadOnAnotherThreadWhileTheFileIsStillBeingRead) {
    // Pieces go to a reader thread as the import's overlap of parsing and storing hands
    // them; the interner goes on adding texts meanwhile. The reader either reads records the
    // parser made or makes them itself from their parts, as the import's storing thread does.
    for (const auto made : {rawdata::RecordsMade::ByParser, rawdata::RecordsMade::ByConsumer}) {
        SCOPED_TRACE(made == rawdata::RecordsMade::ByParser ? "made by the parser"
                                                            : "made by the reader");
        // Guards queue and done, which both threads use. The counter needs no lock: the reader
        // alone changes it, and this thread reads it after the join.
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<rawdata::FileChunk> queue;
        bool done = false;
        int checked = 0;
        std::thread reader([&] {
            for (;;) {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !queue.empty() || done; });
                // Woken with nothing queued means done is set. Testing the queue rather than done
                // makes the reader finish the chunks still waiting when the parser ends.
                if (queue.empty()) return;
                rawdata::FileChunk chunk = std::move(queue.front());
                queue.pop_front();
                // Released before the records are checked, so the parser can go on interning and
                // queueing while this thread reads texts.
                lock.unlock();
                // A failed ASSERT here returns from the lambda and ends the reader; the join still
                // works, and the final count then falls short of 9000.
                ASSERT_EQ(chunk.hashes.size(), chunk.size());
                ASSERT_TRUE(made == rawdata::RecordsMade::ByParser ? chunk.parts.empty()
                                                                   : chunk.records.empty());
                for (std::size_t i = 0; i < chunk.size(); ++i) {
                    const SurveyResponsePtr r =
                        chunk.parts.empty() ? chunk.records[i] : chunk.makeRecord(i);
                    // The count runs on across chunks and serves as the row number, so a lost,
                    // repeated or misplaced chunk fails as well as a wrong text.
                    expectRow(*r, checked++);
                    // The hash that travels with the chunk has to equal the one computed from the
                    // finished record, whichever side made it.
                    ASSERT_EQ(chunk.hashes[i], responseHash(*r));
                }
            }
        });
        rawdata::processFileInChunks(
            csvOf(9000), 7,
            [&](rawdata::FileChunk&& chunk) {
                const std::lock_guard lock(mutex);
                queue.push_back(std::move(chunk));
                ready.notify_one();
                return true;
            },
            made);
        {
            // Set under the lock: otherwise the reader could test the flag, miss the change and
            // the notification, and then sleep for good.
            const std::lock_guard lock(mutex);
            done = true;
            ready.notify_one();
        }
        // Comes before the count is read: the join ends the reader's writes and makes them visible
        // here.
        reader.join();
        EXPECT_EQ(checked, 9000);
    }
}

TEST(TextInterner, RecordsKeepTheirTextsAcrossNewPools) {
    std::vector<SurveyResponse> records;
    {
        TextInterner texts(4);  // a new pool every two records or so
        for (int i = 0; i < 20; ++i) {
            texts.startRecord();
            SurveyResponse::Parts parts;
            // Slots not filled below stay absent, which is why school() has no value at the end.
            parts.texts.fill(SurveyResponse::kAbsent);
            const auto slot = [](SurveyField f) {
                return static_cast<std::size_t>(kTextSlot[fieldIndex(f)]);
            };
            // The three calls pass a std::string, a QString and a string_view, with a text that
            // recurs every third record, one that is new each time and one that is constant.
            parts.texts[slot(SurveyField::QuestionId)] =
                texts.intern(slot(SurveyField::QuestionId), std::to_string(i % 3));
            parts.texts[slot(SurveyField::Answer)] =
                texts.intern(slot(SurveyField::Answer), QStringLiteral("\u00e9%1").arg(i));
            parts.texts[slot(SurveyField::ResponseTimeType)] =
                texts.intern(slot(SurveyField::ResponseTimeType), std::string_view("x"));
            // The indexes in parts belong to the pool now in use, so the record is made before the
            // next startRecord, which may move on to another pool.
            records.emplace_back(texts.pool(), parts);
        }
    }
    // The interner went with the block above; from here the records alone keep the texts readable.
    for (int i = 0; i < 20; ++i) {
        const SurveyResponse& r = records[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.questionId(), QString::number(i % 3));
        EXPECT_EQ(r.answer(), QStringLiteral("\u00e9%1").arg(i));
        EXPECT_EQ(r.utf8(SurveyField::Answer), "\xC3\xA9" + std::to_string(i));
        EXPECT_FALSE(r.school().has_value());
        EXPECT_EQ(r.responseTimeType(), "x");
    }
}

TEST(TextInterner, TextsAlikeAtTheirEndsStayApartInEveryPool) {
    // Same length, same first and last byte: only the middle tells them apart. Cycled, as
    // answers cycle from row to row, through pools that start anew every few texts.
    const std::vector<std::string> cycle = {"a0z",      "a1z", "",    "a2z", "a1z",
                                            "\xC3\xA9", "a0z", "a3z", "",    "a2z"};
    // The cycle has six different texts: too many for a limit of 3, well within 1000.
    for (const std::uint32_t maxEntries : {3u, 1000u}) {
        SCOPED_TRACE(maxEntries);
        TextInterner texts(maxEntries);
        std::map<std::string, std::uint32_t> seen;
        const TextPool* pool = nullptr;
        for (int round = 0; round < 4; ++round) {
            for (const std::string& text : cycle) {
                texts.startRecord();
                // An index has meaning within one pool, so the remembered ones are dropped once
                // startRecord has switched pools.
                if (&texts.pool() != pool) seen.clear();
                pool = &texts.pool();
                const std::uint32_t index = texts.internChecked(0, text);
                ASSERT_LT(index, texts.pool().size());
                EXPECT_EQ(texts.pool().at(index).utf8, text);
                const auto [at, added] = seen.emplace(text, index);
                // Seen before in this pool: the text must get its first index again, not a second
                // entry.
                if (!added) {
                    EXPECT_EQ(at->second, index) << text;
                }
            }
        }
    }
}

TEST(SurveyResponseFields, RoundTripThroughARecord) {
    SurveyResponseFields f;
    f.questionId = "1";
    f.answer = "";
    f.school = QString();  // present though empty: not absent
    f.lastName = QStringLiteral("O\u2019Neil");
    // Minus 2 to the 60th, far outside 32 bits, so a narrowing on the way in or out would show.
    f.beesScore = -(std::int64_t{1} << 60);
    f.responseTime = {-1'500, false};
    f.responseTimeType = "Submitted";
    const SurveyResponse r(f);
    const SurveyResponseFields back = r.fields();
    EXPECT_EQ(back.questionId, f.questionId);
    EXPECT_EQ(back.answer, f.answer);
    // Compared as an optional, so a school that came back absent would fail; yearGroup, not set
    // above, has to come back absent.
    EXPECT_EQ(back.school, std::optional<QString>(QString()));
    EXPECT_EQ(back.yearGroup, std::nullopt);
    EXPECT_EQ(back.lastName, f.lastName);
    EXPECT_EQ(back.beesScore, f.beesScore);
    EXPECT_EQ(back.responseTime, f.responseTime);
    EXPECT_EQ(back.responseTimeType, f.responseTimeType);
    EXPECT_EQ(r.utf8(SurveyField::LastName), "O\xE2\x80\x99Neil");
}

}  // namespace
