#include "data_by_name.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include "app_store.h"
#include "csv/csv.h"
#include "dataset_state.h"
#include "file_exporter.h"
#include "ui/message_bar.h"
#include "value_text.h"

namespace {

using RowList = std::vector<const SurveyResponse*>;

// The longest text key the store takes, in UTF-8 bytes.
constexpr std::size_t kMaxKeyBytes = 255;

store::Value optionalText(const std::optional<QString>& text) {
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
        if (row->questionId == questionId) {
            if (const auto score = answerScore(row->answer)) {
                sum += *score;
                ++count;
            }
        } else if (bees && row->beesScore) {
            sum += static_cast<double>(*row->beesScore);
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
        if (row->questionId != QLatin1StringView(kResponseQuestionId)) continue;
        ++responses;
        if (!row->beesScore) continue;  // a response, but in no band
        switch (beesBand(static_cast<double>(*row->beesScore))) {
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
    record.emplace_back(k::kSchool, optionalText(first.school));
    record.emplace_back(k::kYearGroup, optionalText(first.yearGroup));
    record.emplace_back(k::kFirstName, optionalText(first.firstName));
    record.emplace_back(k::kMiddleName, optionalText(first.middleName));
    record.emplace_back(k::kLastName, optionalText(first.lastName));
    record.emplace_back(k::kSex, optionalText(first.sex));
    record.emplace_back(k::kResponseTimeFirst, first.responseTime);
    record.emplace_back(k::kResponseTimeLast, last.responseTime);
    record.emplace_back(k::kResponseTimeType, first.responseTimeType.toStdString());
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

// Where an operation's messages go: the screen that started it, or its window once the
// screen is gone (the dataset is written either way).
struct MessageTarget {
    QPointer<QWidget> screen;
    QPointer<QWidget> window;
    explicit MessageTarget(QWidget* context)
        : screen(context), window(context ? context->window() : nullptr) {}
    void show(const QString& text) const {
        if (QWidget* w = screen ? screen.data() : window.data()) ui::showMessage(w, text);
    }
};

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

struct BuildResult {
    AveragedDataset dataset;
    QString error;  // non-empty when the build failed
};

// The writes of one build, done on the UI thread in slices so that the window keeps
// repainting while a large school's records (and the compactions they trigger) are written.
struct WriteJob {
    WriteJob(MessageTarget t, AveragedDataset d) : target(std::move(t)), dataset(std::move(d)) {}
    MessageTarget target;
    AveragedDataset dataset;
    std::size_t next = 0;
    std::uint64_t rawVersion = 0;  // of the survey data the records were built from
    std::function<void(bool)> onFinished;
    void finished(bool ok) const {
        if (onFinished) onFinished(ok);
    }
};

constexpr int kWriteSliceMs = 8;

void writeAveragedRecords(const std::shared_ptr<WriteJob>& job) {
    QElapsedTimer slice;
    slice.start();
    const auto& records = job->dataset.records;
    try {
        store::Box& box = dynamicBox(boxes::kAveragedDataName);
        // One write per student, each finished before the next: records written before a
        // failure stay.
        while (job->next < records.size()) {
            box.put(records[job->next].first, records[job->next].second);
            ++job->next;
            if (job->next < records.size() && slice.elapsed() >= kWriteSliceMs) {
                QTimer::singleShot(0, qApp, [job] { writeAveragedRecords(job); });
                return;
            }
        }
    } catch (const std::exception& e) {
        job->target.show(kCreateFailed + QString::fromUtf8(e.what()));
        job->finished(false);
        return;
    }
    DatasetState::instance().built(Dataset::Averaged, job->rawVersion);
    if (job->dataset.tooLongNames > 0) job->target.show(tooLongMessage(job->dataset.tooLongNames));
    job->target.show(QStringLiteral("Averaged data (by name) created successfully!"));
    job->finished(true);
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
    key.reserve((row.firstName ? row.firstName->size() : 0) +
                (row.middleName ? row.middleName->size() : 0) +
                (row.lastName ? row.lastName->size() : 0) + 2);
    if (row.firstName) key += *row.firstName;
    key += space;
    if (row.middleName) key += *row.middleName;
    key += space;
    if (row.lastName) key += *row.lastName;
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
        if (previous == nullptr || row->firstName != previous->firstName ||
            row->middleName != previous->middleName || row->lastName != previous->lastName) {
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
        if (key.size() > kMaxKeyBytes) {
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
    const MessageTarget target(context);
    std::vector<store::Value> snapshot;
    const std::uint64_t rawVersion = DatasetState::instance().rawVersion();
    try {
        store::Box& source = surveyBox();
        dynamicBox(boxes::kAveragedDataName);  // fail before the long part when it is not open
        snapshot = source.values();
    } catch (const std::exception& e) {
        target.show(kCreateFailed + QString::fromUtf8(e.what()));
        if (onFinished) onFinished(false);
        return;
    }

    // Grouping a large school's rows takes a while; the window keeps repainting meanwhile.
    QFuture<BuildResult> future = QtConcurrent::run([values = std::move(snapshot)] {
        BuildResult result;
        try {
            std::vector<SurveyResponsePtr> rows;
            rows.reserve(values.size());
            for (const store::Value& v : values) {
                auto row = std::dynamic_pointer_cast<const SurveyResponse>(v.asRecord());
                if (!row) throw store::Error("A stored survey row is not a survey response.");
                rows.push_back(std::move(row));
            }
            result.dataset = buildAveragedDataByName(rows);
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
        }
        return result;
    });

    // The writes happen on the UI thread, which owns the store, even when the screen is gone.
    future.then(qApp, [target, rawVersion, onFinished](BuildResult result) {
        if (!result.error.isEmpty()) {
            target.show(kCreateFailed + result.error);
            if (onFinished) onFinished(false);
            return;
        }
        auto job = std::make_shared<WriteJob>(target, std::move(result.dataset));
        job->rawVersion = rawVersion;
        job->onFinished = onFinished;
        writeAveragedRecords(job);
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

std::string recordsCsv(const std::vector<store::Value>& records,
                       std::span<const std::string_view> columns, ExportFieldRule rule) {
    csv::Writer writer;
    csv::OutRow row;
    row.reserve(columns.size());
    for (std::string_view header : columns) row.emplace_back(std::string(header));
    writer.addRow(row);
    for (const store::Value& record : records) {
        record.asMap();  // throws when a stored value is not a record
        for (std::size_t c = 0; c < columns.size(); ++c) row[c] = rule(c, record.find(columns[c]));
        writer.addRow(row);
    }
    return writer.take();
}

std::string averagedDataCsv(const std::vector<store::Value>& records) {
    return recordsCsv(records, kAveragedExportColumns, averagedExportField);
}

void exportAveragedDataByName(QWidget* context) {
    const MessageTarget target(context);
    QString path;
    try {
        const std::string text = averagedDataCsv(dynamicBox(boxes::kAveragedDataName).values());
        path = FileExporter::saveCsv(text, QString::fromLatin1(kAveragedExportFileName));
    } catch (const std::exception& e) {
        target.show(kExportFailed + QString::fromUtf8(e.what()));
        return;
    }
    if (QWidget* w = target.screen ? target.screen.data() : target.window.data())
        FileExporter::showSaved(w, QStringLiteral("Averaged data (by name) exported successfully!"), path);
}
