#include "datasets/keyed_dataset.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <set>

#include "csv/csv.h"
#include "csv/formula_guard.h"
#include "operations/app_store.h"
#include "operations/error_text.h"
#include "operations/file_exporter.h"
#include "operations/reporter.h"
#include "record/value_text.h"

namespace {

const QString kExportFailed = QStringLiteral("Export failed: ");

// Records written per batch of an update: readers see whole batches, and a clear confirmed
// meanwhile stops the build between two of them.
constexpr std::size_t kUpdateBatch = 500;

store::Box& openedBox(store::Store& s, const char* name, store::BoxType type,
                      ops::BoxOpening opening) {
    return opening == ops::BoxOpening::OpenIfClosed ? ensureBoxOpen(s, name, type)
                                                    : s.box(name, type);
}

store::Box& datasetBox(store::Store& s, const KeyedDataset& d) {
    return openedBox(s, d.box, std::nullopt, d.opening);
}

// One batch for every record, so the box never holds half a run. Out of date before the
// box is emptied and current only once the new records are on the device: a crash or a
// failed write in between leaves the screens empty but with the bar that says so.
bool replaceRecords(ops::Writer& w, const KeyedDataset& d, KeyedRecords records,
                    std::uint64_t fromVersion) {
    try {
        w.commit([&](store::Store& s) {
            store::Box& box = datasetBox(s, d);
            DatasetState::instance().rebuilding(d.dataset);
            box.clear();
            box.putAll(std::move(records));
            box.flush();
            DatasetState::instance().built(d.dataset, fromVersion);
        });
    } catch (const std::exception& e) {
        w.failure(d.failedPrefix + ops::errorText(e));
        return false;
    }
    // A clear confirmed after the write still wins over the closing messages.
    w.checkpoint();
    return true;
}

// One put per record in batches, each committed before the next: records written before
// a failure stay.
bool updateRecords(ops::Writer& w, const KeyedDataset& d, const KeyedRecords& records,
                   std::uint64_t fromVersion) {
    const auto total = static_cast<qint64>(records.size());
    for (std::size_t next = 0; next < records.size();) {
        w.progress(static_cast<qint64>(next), total);
        try {
            w.commit([&](store::Store& s) {
                store::Box& box = datasetBox(s, d);
                // Half rewritten is not current: out of date until the last batch is flushed.
                if (next == 0) DatasetState::instance().rebuilding(d.dataset);
                const std::size_t end = std::min(records.size(), next + kUpdateBatch);
                for (; next < end; ++next) box.put(records[next].first, records[next].second);
            });
        } catch (const std::exception& e) {
            w.failure(d.failedPrefix + ops::errorText(e));
            return false;
        }
    }
    // A clear confirmed after the last batch still wins over this and the closing message.
    try {
        // On the device before the state says current and the message says created.
        w.commit([&](store::Store& s) {
            store::Box& box = datasetBox(s, d);
            // The box holds exactly this run's records: one whose rows are all gone (a
            // deleted student) goes, and the compaction takes its bytes out of the file.
            std::set<store::Key> made;
            for (const auto& [key, value] : records) made.insert(key);
            std::vector<store::Key> stale;
            for (const store::Key& k : box.keys())
                if (!made.contains(k)) stale.push_back(k);
            if (!stale.empty()) {
                box.removeAll(stale);
                box.compact();
            }
            box.flush();
            DatasetState::instance().built(d.dataset, fromVersion);
        });
    } catch (const std::exception& e) {
        w.failure(d.failedPrefix + ops::errorText(e));
        return false;
    }
    return true;
}

// The build on the runner's thread: after every writer started before it, so it sees all
// that a writer pressed earlier (an import, the averaged build) has written.
bool buildAndWrite(ops::Writer& w, const KeyedDataset& d) {
    BuiltRecords built;
    std::uint64_t fromVersion = 0;  // of the survey data the records reflect
    try {
        // Fail before the long part when a box is not there.
        w.commit([&](store::Store& s) {
            openedBox(s, d.inputBox, d.inputType, d.opening);
            datasetBox(s, d);
            fromVersion = d.inputDataset ? DatasetState::instance().builtFrom(*d.inputDataset)
                                         : DatasetState::instance().rawVersion();
        });
        built = d.build(*w.snapshot(d.inputBox, d.inputType));
    } catch (const std::exception& e) {
        w.failure(d.failedPrefix + ops::errorText(e));  // the box is left as it was
        return false;
    }
    const bool written = d.write == BoxWrite::Replace
                             ? replaceRecords(w, d, std::move(built.records), fromVersion)
                             : updateRecords(w, d, built.records, fromVersion);
    if (!written) return false;
    if (built.leftOut == 1) w.message(d.leftOutOne);
    if (built.leftOut > 1) w.message(d.leftOutMany.arg(built.leftOut));
    w.message(d.created);
    return true;
}

// A field by the stored value's kind: a text is guarded against formulas by the writer; the
// text form of anything else (a date, a large integer) is not, as numbers are not.
void addField(csv::Writer& writer, const ExportField& field, const store::Value* value) {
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

std::optional<store::Key> recordKey(const QString& key) {
    std::string bytes = key.toStdString();
    if (bytes.size() > store::kMaxTextKeyBytes) return std::nullopt;
    return store::Key::text(std::move(bytes));
}

ExportField exportField(const store::Value* value) {
    if (value == nullptr) return ExportNull{};
    switch (value->kind()) {
        case store::Kind::None:
            return ExportNull{};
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

void rebuildDataset(QWidget* context, const KeyedDataset& dataset,
                    std::function<void(bool ok)> onFinished) {
    auto ok = std::make_shared<std::atomic<bool>>(false);
    ops::runner().startWriter(
        dataset.kind, context, [ok, &dataset](ops::Writer& w) { *ok = buildAndWrite(w, dataset); },
        [ok, onFinished = std::move(onFinished)](ops::Outcome outcome) {
            if (onFinished) onFinished(outcome == ops::Outcome::Finished && *ok);
        });
}

std::string datasetCsv(const KeyedDataset& dataset, const std::vector<store::Value>& records) {
    return recordsCsv(records, dataset.exportColumns, dataset.exportRule);
}

void exportDataset(QWidget* context, const KeyedDataset& dataset) {
    const QPointer<QWidget> screen(context);
    // The text is built off the UI thread from the committed records and written off it
    // too; the message follows even when the screen has been left meanwhile.
    ops::runner().read<std::string>(
        &ops::runner(), dataset.box, std::nullopt,
        [&dataset](const std::vector<store::Value>& records) {
            return datasetCsv(dataset, records);
        },
        [screen, fileName = dataset.exportFileName, done = dataset.exported](std::string text) {
            FileExporter::saveAndReport(screen, std::move(text), fileName, done, kExportFailed);
        },
        [screen](const QString& error) { reportFailure(screen, kExportFailed + error); },
        dataset.exportLabel);
}
