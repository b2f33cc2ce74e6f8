// The raw export made piece by piece on two threads and written as it is made, and the
// local-time lookups it formats dates with, against the text made whole and against Qt's
// own local time. TZ=Europe/London unless a test changes it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <ctime>
#include <set>
#include <stdexcept>

#include "dataset_test_support.h"
#include "datasets/raw_data.h"
#include "record/value_text.h"
#include "support/patience.h"
#include "support/zone_scope.h"

namespace {

using testsupport::ZoneScope;

constexpr std::int64_t kMinute = 60'000'000;

// 2024-03-31 01:00 UTC: clocks in London go forward an hour.
constexpr std::int64_t kSpringForward = 1'711'846'800'000'000;

// Records whose cells need quotes or are absent, at local and UTC times stepping across a
// daylight-saving change.
std::vector<store::Value> trickyValues(std::size_t count) {
    const std::vector<std::optional<QString>> texts = {
        QStringLiteral("plain"),
        QStringLiteral("comma, inside"),
        QStringLiteral("quote \"q\""),
        QStringLiteral("line\nbreak"),
        QStringLiteral("cr\ronly\r\n"),
        QString::fromUtf8("Zo\u00eb B\u0113rzi\u0146\u0161"),
        QStringLiteral(""),
        std::nullopt,
        QStringLiteral("\"leading quote"),
        QStringLiteral("null"),
    };
    std::vector<store::Value> values;
    for (std::size_t i = 0; i < count; ++i) {
        auto text = [&](std::size_t k) { return texts[(i + k) % texts.size()]; };
        SurveyResponseFields f;
        f.questionId = QString::number(i % 14);
        f.answer = text(1).value_or(QStringLiteral("x"));
        f.school = text(2);
        f.yearGroup = text(3);
        f.firstName = text(4);
        f.middleName = text(5);
        f.lastName = text(6);
        f.sex = text(7);
        f.beesScore = i % 3 == 0 ? std::nullopt : std::optional<std::int64_t>(std::int64_t(i) - 50);
        const std::int64_t micros =
            kSpringForward + (std::int64_t(i) - std::int64_t(count / 2)) * 7 * kMinute + 1'000 * i;
        f.responseTime = {micros, i % 4 == 0};
        f.responseTimeType = text(8).value_or(QStringLiteral("Submitted"));
        values.emplace_back(store::RecordPtr(std::make_shared<SurveyResponse>(f)));
    }
    return values;
}

std::vector<std::string> piecesOf(const std::vector<store::Value>& values, std::size_t pieceBytes) {
    std::vector<std::string> pieces;
    rawdata::rawDataCsvPieces(
        values, [&](std::string_view piece) { pieces.emplace_back(piece); }, pieceBytes);
    return pieces;
}

TEST(RawDataPieces, JoinedPiecesAreTheWholeTextForAnyPieceSize) {
    const std::vector<store::Value> values = trickyValues(2500);
    const std::string whole = rawdata::rawDataCsv(values);
    // One row a piece, a few rows, many rows, one piece: on one thread and on two.
    for (const std::size_t pieceBytes :
         {std::size_t{1}, std::size_t{250}, std::size_t{40'000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(pieceBytes);
        const std::vector<std::string> pieces = piecesOf(values, pieceBytes);
        std::string joined;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            // A piece never splits a row: every one after the first starts a row.
            if (k > 0) {
                EXPECT_TRUE(pieces[k].starts_with("\r\n")) << k;
            }
            joined += pieces[k];
        }
        EXPECT_EQ(joined, whole);
        if (pieceBytes == 1) {
            EXPECT_EQ(pieces.size(), values.size());
        }
    }
    // An empty box: the header alone, in one piece.
    EXPECT_EQ(piecesOf({}, 250), std::vector<std::string>{rawdata::rawDataCsv({})});
}

TEST(RawDataPieces, AFailureOnEitherThreadStopsTheExport) {
    std::vector<store::Value> values = trickyValues(3000);
    values[2100] = store::Value("not a record");
    try {
        piecesOf(values, 250);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "surveyResponses holds a value that is not a survey response");
    }
    values[2100] = values[2099];
    // A write that fails: nothing more is put after it, and its error is the export's.
    int puts = 0;
    EXPECT_THROW(rawdata::rawDataCsvPieces(
                     values,
                     [&puts](std::string_view) {
                         if (++puts == 3) throw std::runtime_error("disk full");
                     },
                     250),
                 std::runtime_error);
    EXPECT_EQ(puts, 3);
}

// ISO text of a local value as Qt's own local time gives it (whole milliseconds).
std::string qtLocalIso(std::int64_t micros) {
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        .toStdString();
}

TEST(LocalZone, AgreesWithQtAndTheUncachedFormsAcrossZoneChanges) {
    KORVELA_SKIP_WITHOUT_NAMED_ZONES();
    // Whole-hour and part-hour offsets, a half-hour daylight saving, and a zone that
    // skipped a day. Each with instants around its change and, 4096 minutes apart, pairs
    // that share a cache entry but not always an offset.
    struct Case {
        const char* zone;
        std::int64_t around;  // micros: near one of the zone's changes
    };
    const std::vector<Case> cases = {
        {"Europe/London", kSpringForward},
        {"Europe/London", 1'729'990'800'000'000},        // 2024-10-27 01:00 UTC, back
        {"America/New_York", 1'710'054'000'000'000},     // 2024-03-10 07:00 UTC
        {"Australia/Lord_Howe", 1'712'417'400'000'000},  // 2024-04-06 15:00 UTC, half an hour
        {"Asia/Kathmandu", 504'901'800'000'000},         // 1986: +05:30 to +05:45
        {"Pacific/Apia", 1'325'239'200'000'000},         // 2011-12-30 skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ZoneScope scope(c.zone);
        valuetext::LocalZone zone;
        valuetext::IsoDateTimeWriter writer;
        std::set<int> offsets;
        for (int step = -300; step <= 300; ++step) {
            for (const std::int64_t shift : {std::int64_t{0}, 4096 * kMinute}) {
                const std::int64_t micros = c.around + step * 13 * kMinute + shift + 7'000;
                const store::DateTime local{micros, false};
                offsets.insert(zone.offsetSeconds(micros));
                // The export's writer, which keeps a minute's text.
                char text[valuetext::IsoDateTimeWriter::kMaxBytes];
                const std::string fast(text, writer.put(text, local));
                ASSERT_EQ(fast, qtLocalIso(micros)) << micros;
                ASSERT_EQ(fast, valuetext::isoDateTime(local)) << micros;
                // The same minute again a few seconds on, and the instant as UTC.
                for (const store::DateTime& dt :
                     {store::DateTime{micros + 41'000'123, false}, store::DateTime{micros, true}}) {
                    char buf[valuetext::IsoDateTimeWriter::kMaxBytes];
                    ASSERT_EQ(std::string(buf, writer.put(buf, dt)), valuetext::isoDateTime(dt))
                        << dt.microsSinceEpoch;
                }
                // The civil time read back, also in a gap or an overlap, as without a zone.
                const valuetext::CivilTime t = valuetext::civilTime(local, zone);
                valuetext::CivilTime gap = t;
                gap.minute = (t.minute + 30) % 60;
                for (const valuetext::CivilTime& civil : {t, gap}) {
                    ASSERT_EQ(valuetext::fromCivil(civil, false, zone),
                              valuetext::fromCivil(civil, false))
                        << micros;
                }
            }
        }
        // The zone is known here, and its change lies in the range.
        EXPECT_GE(offsets.size(), 2u);
    }
}

TEST(IsoDateTimeWriter, WritesWhatIsoDateTimeWritesAcrossMinutesYearsAndTheEpoch) {
    // In order, as an export meets them: minutes that repeat and minutes that do not, around
    // 1970 (negative instants round towards the earlier minute), with and without
    // microseconds, and years that take a sign and six digits.
    const std::vector<std::int64_t> micros = {
        0,
        59'999'999,
        60'000'000,
        -1,
        -1,
        -59'999'999,
        -60'000'000,
        -60'000'001,
        1'500,
        1'709'284'500'123'456,
        1'709'284'501'000'000,
        1'709'284'559'999'000,
        1'709'284'560'000'000,
        253'402'300'800'000'000,  // 10000-01-01
        -62'198'755'200'000'000,  // -0001-01-01
        -377'705'116'800'000'000,
        8'639'977'881'599'999'999,
    };
    ZoneScope scope("America/New_York");
    valuetext::IsoDateTimeWriter writer;
    for (const bool utc : {true, false}) {
        for (const std::int64_t m : micros) {
            const store::DateTime dt{m, utc};
            char buf[valuetext::IsoDateTimeWriter::kMaxBytes];
            EXPECT_EQ(std::string(buf, writer.put(buf, dt)), valuetext::isoDateTime(dt))
                << m << (utc ? " UTC" : " local");
        }
    }
}

// The system's saver writes the file piece by piece as the text is made.
class RawExportToDisk : public dataset_test::StoreTest {};

TEST_F(RawExportToDisk, TheFileIsTheMarkAndTheWholeText) {
    // Over 2 MB of text: several pieces, made on two threads.
    surveyBox().addAll(trickyValues(30'000));
    const QString folder = m_dir.filePath(QStringLiteral("Downloads"));
    testsupport::Installed<ui::DownloadsFileSaver> saver([folder] { return folder; });
    bool done = false;
    exportRawData(m_page, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, kHangAfterMs);
    const QString path = folder + QStringLiteral("/raw_data.csv");
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().last(),
              QStringLiteral("Raw data exported successfully!\n") + QDir::toNativeSeparators(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::string expected = "\xEF\xBB\xBF" + rawdata::rawDataCsv(surveyBox().values());
    ASSERT_GT(expected.size(), std::size_t{2} << 20);
    EXPECT_TRUE(bytes.toStdString() == expected);
    // Nothing else is left in the folder (no unfinished save file).
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("raw_data.csv")});
}

}  // namespace
