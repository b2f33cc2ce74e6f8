#include "datasets/data_by_name.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <exception>
#include <memory>

#include "csv/csv.h"
#include "csv/formula_guard.h"
#include "datasets/dataset_state.h"
#include "operations/app_store.h"
#include "operations/file_exporter.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "record/value_text.h"
#include "store/frame_format.h"

namespace {

using RowList = std::vector<const SurveyResponse*>;

using store::frame::kMaxTextKeyBytes;

store::Value optionalText(OptionalText text) {
    return text ? store::Value(text->toStdString()) : store::Value();
}

// Sums from first to last, then divides, so that averages agree to the last bit with
// every earlier build of the same rows. A row of the asked question is scored by its
// answer; for "BEES" every other row that carries a score adds it.
double calculateAverage(const RowList& responses, QLatin1StringView questionId) {
    const bool bees = questionId == QLatin1StringView(kBeesQuestionId);
    double sum = 0.0;
    std::int64_t count = 0;
    for (const SurveyResponse* row : responses) {
        if (row->questionId() == questionId) {
            if (const auto score = answerScore(row->answer())) {
                sum += *score;
                ++count;
            }
        } else if (bees && row->beesScore()) {
            sum += static_cast<double>(*row->beesScore());
            ++count;
        }
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

double percentage(std::int64_t part, std::int64_t whole) {
    if (whole < 1) return 0.0;
    return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

store::Value averagedRecord(const RowList& rows) {
    const SurveyResponse& first = *rows.front();
    const SurveyResponse& last = *rows.back();

    std::int64_t responses = 0;
    std::int64_t low = 0;
    std::int64_t moderate = 0;
    std::int64_t high = 0;
    for (const SurveyResponse* row : rows) {
        if (row->questionId() != QLatin1StringView(kResponseQuestionId)) continue;
        ++responses;
        if (!row->beesScore()) continue;  // a response, but in no band
        switch (beesBand(static_cast<double>(*row->beesScore()))) {
            case BeesBand::Low:
                ++low;
                break;
            case BeesBand::Moderate:
                ++moderate;
                break;
            case BeesBand::High:
                ++high;
                break;
        }
    }

    namespace k = averaged_keys;
    store::Map record;
    record.reserve(kAveragedRecordKeys.size());
    record.emplace_back(k::kSchool, optionalText(first.school()));
    record.emplace_back(k::kYearGroup, optionalText(first.yearGroup()));
    record.emplace_back(k::kFirstName, optionalText(first.firstName()));
    record.emplace_back(k::kMiddleName, optionalText(first.middleName()));
    record.emplace_back(k::kLastName, optionalText(first.lastName()));
    record.emplace_back(k::kSex, optionalText(first.sex()));
    record.emplace_back(k::kResponseTimeFirst, first.responseTime());
    record.emplace_back(k::kResponseTimeLast, last.responseTime());
    record.emplace_back(k::kResponseTimeType, first.responseTimeType().toStdString());
    record.emplace_back(k::kNumberOfResponses, responses);
    double beesAverage = 0.0;
    for (const Measure& m : kMeasures) {
        const double average = calculateAverage(rows, QLatin1StringView(m.questionId));
        if (std::string_view(m.questionId) == kBeesQuestionId) beesAverage = average;
        record.emplace_back(m.averagedKey, average);
    }
    record.emplace_back(k::kBeesCategory, beesBandText(beesBand(beesAverage)));
    record.emplace_back(k::kNumLow, low);
    record.emplace_back(k::kPropLow, percentage(low, responses));
    record.emplace_back(k::kNumMod, moderate);
    record.emplace_back(k::kPropMod, percentage(moderate, responses));
    record.emplace_back(k::kNumHigh, high);
    record.emplace_back(k::kPropHigh, percentage(high, responses));
    return store::Value(std::move(record));
}

const QString kCreateFailed = QStringLiteral("Failed to create averaged data: ");
const QString kExportFailed = QStringLiteral("Export failed: ");

QString tooLongMessage(int count) {
    return count == 1
               ? QStringLiteral("1 student was left out: the full name is longer than 255 bytes.")
               : QStringLiteral(
                     "%1 students were left out: their full names are longer than "
                     "255 bytes.")
                     .arg(count);
}

// Students written per batch: readers see whole batches, and a clear confirmed meanwhile
// stops the build between two of them.
constexpr std::size_t kWriteBatch = 500;

std::vector<SurveyResponsePtr> surveyRows(const std::vector<store::Value>& values) {
    std::vector<SurveyResponsePtr> rows;
    rows.reserve(values.size());
    for (const store::Value& v : values) {
        auto row = std::dynamic_pointer_cast<const SurveyResponse>(v.asRecord());
        if (!row) throw store::Error("A stored survey row is not a survey response.");
        rows.push_back(std::move(row));
    }
    return rows;
}

// The build on the runner's thread: after every writer started before it, so it sees the
// rows of an import that was running when it was pressed.
// True when every record was written.
bool buildAndWrite(ops::Writer& w) {
    AveragedDataset dataset;
    std::uint64_t rawVersion = 0;  // of the survey data the records are built from
    try {
        // Fail before the long part when a box is not open.
        w.commit([&](store::Store&) {
            surveyBox();
            dynamicBox(boxes::kAveragedDataName);
            rawVersion = DatasetState::instance().rawVersion();
        });
        dataset = buildAveragedDataByName(
            surveyRows(*w.snapshot(boxes::kSurveyResponses, surveyResponseType())));
    } catch (const std::exception& e) {
        w.failure(kCreateFailed + QString::fromUtf8(e.what()));
        return false;
    }
    const auto& records = dataset.records;
    const auto total = static_cast<qint64>(records.size());
    for (std::size_t next = 0; next < records.size();) {
        w.progress(static_cast<qint64>(next), total);
        try {
            // One write per student, each finished before the next: records written
            // before a failure stay.
            w.commit([&](store::Store&) {
                store::Box& box = dynamicBox(boxes::kAveragedDataName);
                // Half rewritten is not current: out of date until the last batch is flushed.
                if (next == 0) DatasetState::instance().rebuilding(Dataset::Averaged);
                const std::size_t end = std::min(records.size(), next + kWriteBatch);
                for (; next < end; ++next) box.put(records[next].first, records[next].second);
            });
        } catch (const std::exception& e) {
            w.failure(kCreateFailed + QString::fromUtf8(e.what()));
            return false;
        }
    }
    // A clear confirmed after the last batch still wins over this and the closing message.
    try {
        // On the device before the state says current and the message says created.
        w.commit([&](store::Store&) {
            dynamicBox(boxes::kAveragedDataName).flush();
            DatasetState::instance().built(Dataset::Averaged, rawVersion);
        });
    } catch (const std::exception& e) {
        w.message(kCreateFailed + QString::fromUtf8(e.what()));
        return false;
    }
    if (dataset.tooLongNames > 0) w.message(tooLongMessage(dataset.tooLongNames));
    w.message(QStringLiteral("Averaged data (by name) created successfully!"));
    return true;
}

}  // namespace

std::optional<double> answerScore(QStringView answer) {
    for (const AnswerScore& s : kAnswerScale) {
        if (answer == QLatin1StringView(s.answer)) return s.score;
    }
    return std::nullopt;
}

const char* beesBandText(BeesBand band) {
    switch (band) {
        case BeesBand::Low:
            return "low";
        case BeesBand::High:
            return "high";
        case BeesBand::Moderate:
            break;
    }
    return "mod";
}

QString fullNameKey(const SurveyResponse& row) {
    const QChar space(u' ');
    QString key;
    key.reserve((row.firstName() ? row.firstName()->size() : 0) +
                (row.middleName() ? row.middleName()->size() : 0) +
                (row.lastName() ? row.lastName()->size() : 0) + 2);
    if (row.firstName()) key += *row.firstName();
    key += space;
    if (row.middleName()) key += *row.middleName();
    key += space;
    if (row.lastName()) key += *row.lastName();
    return key.trimmed();
}

AveragedDataset buildAveragedDataByName(const std::vector<SurveyResponsePtr>& rows) {
    // Students in the order their key first appears; each with its rows in import order.
    QHash<QString, std::size_t> indexOf;
    std::vector<QString> keys;
    std::vector<RowList> groups;
    const SurveyResponse* previous = nullptr;
    std::size_t previousGroup = 0;
    for (const SurveyResponsePtr& row : rows) {
        // A student's rows come in runs (one per occasion): the same three names give the
        // same key, so the key is only made and looked up when they change.
        if (previous == nullptr || row->firstName() != previous->firstName() ||
            row->middleName() != previous->middleName() ||
            row->lastName() != previous->lastName()) {
            QString key = fullNameKey(*row);
            auto it = indexOf.constFind(key);
            if (it == indexOf.constEnd()) {
                it = indexOf.insert(key, groups.size());
                keys.push_back(std::move(key));
                groups.emplace_back();
            }
            previousGroup = *it;
        }
        groups[previousGroup].push_back(row.get());
        previous = row.get();
    }

    AveragedDataset out;
    out.records.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        std::string key = keys[i].toStdString();
        if (key.size() > kMaxTextKeyBytes) {
            // The store cannot hold this key: leave the student out and say so once.
            ++out.tooLongNames;
            continue;
        }
        out.records.emplace_back(store::Key::text(std::move(key)), averagedRecord(groups[i]));
    }
    return out;
}

void createAveragedDataByName(QWidget* context) { createAveragedDataByName(context, {}); }

void createAveragedDataByName(QWidget* context, std::function<void(bool ok)> onFinished) {
    auto ok = std::make_shared<std::atomic<bool>>(false);
    ops::runner().startWriter(
        ops::Kind::AveragedBuild, context, [ok](ops::Writer& w) { *ok = buildAndWrite(w); },
        [ok, onFinished = std::move(onFinished)](ops::Outcome outcome) {
            if (onFinished) onFinished(outcome == ops::Outcome::Finished && *ok);
        });
}

// ---- Export ------------------------------------------------------------------------------

namespace {

// Columns of the export: the record's keys, with "Code" after "Year Group" and "Date of
// Birth" after "Last Name". The record has neither, so those columns always read null.
constexpr std::array<std::string_view, 27> kAveragedExportColumns = [] {
    std::array<std::string_view, 27> columns{};
    std::size_t next = 0;
    for (std::string_view key : kAveragedRecordKeys) {
        columns[next++] = key;
        if (key == averaged_keys::kYearGroup) columns[next++] = "Code";
        if (key == averaged_keys::kLastName) columns[next++] = "Date of Birth";
    }
    return columns;
}();

// A missing time is an empty field; anything but a date and time is an error.
csv::Field averagedExportField(std::size_t column, const store::Value* value) {
    const std::string_view header = kAveragedExportColumns[column];
    if (header != averaged_keys::kResponseTimeFirst && header != averaged_keys::kResponseTimeLast) {
        return exportField(value);
    }
    if (value == nullptr || value->isNone()) return std::string();
    return valuetext::isoDateTime(value->asDateTime());
}

}  // namespace

csv::Field exportField(const store::Value* value) {
    if (value == nullptr) return csv::Null{};
    switch (value->kind()) {
        case store::Kind::None:
            return csv::Null{};
        case store::Kind::Text:
            return value->asText();
        case store::Kind::Integer:
            return value->asInteger();
        case store::Kind::Double:
            return value->asDouble();
        default:
            return valuetext::toUtf8(valuetext::valueText(*value));
    }
}

namespace {

// A field by the stored value's kind: a text is guarded against formulas by the writer; the
// text form of anything else (a date, a large integer) is not, as numbers are not.
void addField(csv::Writer& writer, const csv::Field& field, const store::Value* value) {
    if (const auto* text = std::get_if<std::string>(&field)) {
        if (value == nullptr || value->kind() == store::Kind::Text)
            writer.addText(*text);
        else
            csv::appendValueField(writer.addUnquoted(), *text);
    } else if (const auto* integer = std::get_if<std::int64_t>(&field)) {
        writer.addInteger(*integer);
    } else if (const auto* number = std::get_if<double>(&field)) {
        writer.addDouble(*number);
    } else {
        writer.addNull();
    }
}

}  // namespace

std::string recordsCsv(const std::vector<store::Value>& records,
                       std::span<const std::string_view> columns, ExportFieldRule rule) {
    csv::Writer writer;
    writer.beginRow();
    for (std::string_view header : columns) writer.addText(header);
    for (const store::Value& record : records) {
        record.asMap();  // throws when a stored value is not a record
        writer.beginRow();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const store::Value* value = record.find(columns[c]);
            addField(writer, rule(c, value), value);
        }
    }
    return writer.take();
}

std::string averagedDataCsv(const std::vector<store::Value>& records) {
    return recordsCsv(records, kAveragedExportColumns, averagedExportField);
}

void exportAveragedDataByName(QWidget* context) {
    exportBox(context, boxes::kAveragedDataName, averagedDataCsv,
              QString::fromLatin1(kAveragedExportFileName),
              QStringLiteral("Averaged data (by name) exported successfully!"),
              QStringLiteral("Exporting averaged data\u2026"));
}

void exportBox(QWidget* context, const char* box,
               std::string (*csvOf)(const std::vector<store::Value>&), const QString& fileName,
               const QString& doneMessage, const QString& label) {
    const QPointer<QWidget> screen(context);
    // The text is built off the UI thread from the committed records and written off it
    // too; the message follows even when the screen has been left meanwhile.
    ops::runner().read<std::string>(
        &ops::runner(), box, std::nullopt, csvOf,
        [screen, fileName, doneMessage](std::string text) {
            FileExporter::saveAndReport(screen, std::move(text), fileName, doneMessage,
                                        kExportFailed);
        },
        [screen](const QString& error) { reportFailure(screen, kExportFailed + error); }, label);
}
