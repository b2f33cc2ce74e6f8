/*
 * Keeps the import history as a JSON file that is read whole, changed in memory and written back
 * whole. Reading checks each entry in itself (entryFrom) and then all entries against each other,
 * and refuses the entire file on the first contradiction instead of dropping single entries. add,
 * remove and clear share that path: they read first, so a damaged file stops add and remove before
 * anything is written, while clear starts afresh. In each of them nextKey is carried along or
 * raised, because later imports take their keys from it.
 */
#include "datasets/import_history.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <set>

#include "operations/app_store.h"
#include "operations/durable_files.h"

namespace {

constexpr qint64 kKeyLimit = qint64{UINT32_MAX} + 1;  // one past the highest integer key

// One entry, checked in itself; nullopt when it cannot be trusted.
std::optional<ImportRecord> entryFrom(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    ImportRecord r;
    r.id = o.value(QLatin1String("id")).toString();
    if (r.id.isEmpty()) return std::nullopt;
    r.time = QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
    for (const QJsonValue& f : o.value(QLatin1String("files")).toArray()) r.files << f.toString();
    // A missing or non-integer count becomes -1, which no key count can equal, so the comparison
    // at the end refuses the entry.
    r.rows = o.value(QLatin1String("rows")).toInteger(-1);
    qint64 after = 0;  // ranges ascending and apart
    for (const QJsonValue& k : o.value(QLatin1String("keys")).toArray()) {
        const QJsonArray pair = k.toArray();
        const qint64 first = pair.at(0).toInteger(-1);
        const qint64 last = pair.at(1).toInteger(-1);
        // Both ends of a range belong to it. After [0,4] the next range may start at 5, but [4,9]
        // is refused because 4 is below `after`, which is 5. Missing numbers read as -1 and fail
        // here as well.
        if (pair.size() != 2 || first < after || last < first || last >= kKeyLimit)
            return std::nullopt;
        r.keys.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)});
        after = last + 1;
    }
    if (r.keys.empty() || r.rows != keyCount(r.keys)) return std::nullopt;
    return r;
}

QString timeStamp() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

}  // namespace

DamagedImportHistory::DamagedImportHistory(const QString& file)
    : std::runtime_error(("The import history \"" + file + "\" is damaged.").toStdString()),
      path(file) {}

void addKeys(std::vector<KeyRange>& ranges, const std::vector<std::uint32_t>& keys) {
    for (const std::uint32_t k : keys) {
        // The check against UINT32_MAX comes first because last + 1 would wrap to 0 there, and key
        // 0 would then seem to continue the range. Keys 7, 8, 9, 12 give the ranges [7,9] and
        // [12,12].
        if (!ranges.empty() && ranges.back().last != UINT32_MAX && ranges.back().last + 1 == k)
            ranges.back().last = k;
        else
            ranges.push_back({k, k});
    }
}

qint64 keyCount(const std::vector<KeyRange>& ranges) {
    qint64 n = 0;
    // Widened before the arithmetic: the range from 0 to UINT32_MAX counts 4,294,967,296 keys,
    // which 32 bits cannot hold. [3,5] counts 3.
    for (const KeyRange& r : ranges) n += static_cast<qint64>(r.last) - r.first + 1;
    return n;
}

QString ImportHistory::filePath() {
    return QDir(QString::fromStdString(appStore().homeDirectory()))
        .filePath(QLatin1String(kFileName));
}

ImportHistoryFile ImportHistory::read(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read " + path + ": " + file.errorString()).toStdString());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) throw DamagedImportHistory(path);
    ImportHistoryFile history;
    QJsonArray entries;
    std::optional<qint64> stated;
    if (doc.isArray()) {
        entries = doc.array();  // before the file kept nextKey
    } else if (doc.isObject()) {
        entries = doc.object().value(QLatin1String("imports")).toArray();
        stated = doc.object().value(QLatin1String("nextKey")).toInteger(-1);
        // A missing nextKey reads as -1 and counts as damage. kKeyLimit itself is allowed: it
        // means that the highest key has been used.
        if (*stated < 0 || *stated > kKeyLimit) throw DamagedImportHistory(path);
    } else {
        throw DamagedImportHistory(path);
    }
    std::set<QString> ids;
    std::vector<KeyRange> all;
    for (const QJsonValue& v : entries) {
        std::optional<ImportRecord> r = entryFrom(v);
        // The set refuses an id it already holds, so a repeated id is damage too; remove() relies
        // on ids being unique to take out one entry.
        if (!r || !ids.insert(r->id).second) throw DamagedImportHistory(path);
        all.insert(all.end(), r->keys.begin(), r->keys.end());
        history.records.push_back(std::move(*r));
    }
    // No two imports stored the same key, and none past the mark.
    std::sort(all.begin(), all.end(),
              [](const KeyRange& a, const KeyRange& b) { return a.first < b.first; });
    qint64 after = 0;
    for (const KeyRange& k : all) {
        // With the ranges sorted by first key, comparing each with the end of the one before finds
        // any overlap, also between entries.
        if (k.first < after) throw DamagedImportHistory(path);
        after = qint64{k.last} + 1;
    }
    if (stated && *stated < after) throw DamagedImportHistory(path);
    // A bare list states no mark, so it becomes one past the highest key in the list, or 0 when
    // there are no entries.
    history.nextKey = stated.value_or(after);
    return history;
}

std::vector<ImportRecord> ImportHistory::load(const QString& path) { return read(path).records; }

// Only damage is handled here. A file that cannot be opened throws through to the caller and stays
// where it is.
ImportHistoryFile ImportHistory::readOrSetAside(QString& notice, const QString& path) {
    try {
        return read(path);
    } catch (const DamagedImportHistory&) {
        QString aside = path + QStringLiteral(".damaged-") + timeStamp();
        // The stamp is exact to the second, so a name taken within the same second gets "-1", "-2"
        // and so on.
        for (int n = 1; QFile::exists(aside); ++n)
            aside = path + QStringLiteral(".damaged-") + timeStamp() + QStringLiteral("-%1").arg(n);
        // When the rename fails the damaged file is still in place, and throwing keeps the caller
        // from getting an empty history to save over it.
        if (!QFile::rename(path, aside)) {
            throw std::runtime_error(
                ("The import history \"" + path +
                 "\" is damaged and could not be set aside; move it away to import again.")
                    .toStdString());
        }
        flushFolderOf(aside);
        notice = QStringLiteral(
                     "The import history \"%1\" was damaged, so it was set aside as \"%2\" "
                     "and not used. Imports from before can no longer be removed here.")
                     .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside));
        return {};
    }
}

void ImportHistory::write(const ImportHistoryFile& history, const QString& path) {
    QJsonArray all;
    for (const ImportRecord& r : history.records) {
        QJsonObject o;
        o.insert(QLatin1String("id"), r.id);
        o.insert(QLatin1String("time"), r.time.toUTC().toString(Qt::ISODateWithMs));
        o.insert(QLatin1String("files"), QJsonArray::fromStringList(r.files));
        o.insert(QLatin1String("rows"), r.rows);
        QJsonArray keys;
        for (const KeyRange& k : r.keys)
            keys.append(QJsonArray{static_cast<qint64>(k.first), static_cast<qint64>(k.last)});
        o.insert(QLatin1String("keys"), keys);
        all.append(o);
    }
    QJsonObject doc;
    doc.insert(QLatin1String("nextKey"), static_cast<qint64>(history.nextKey));
    doc.insert(QLatin1String("imports"), all);
    // QSaveFile writes a temporary file, flushes it to the device and renames it over.
    QSaveFile file(path);
    // The order matters: commit() is reached only after the whole text was accepted. If it is not
    // reached or fails, the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(doc).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        throw std::runtime_error(
            ("Cannot save the import history " + path + ": " + file.errorString()).toStdString());
    }
    // The file reached the device before its rename; the rename lives in the folder.
    flushFolderOf(path);
}

void ImportHistory::add(ImportRecord record, const QString& path) {
    ImportHistoryFile history = read(path);
    if (record.id.isEmpty()) record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The mark only moves up. With nextKey at 10, a record holding [10,19] moves it to 20; a
    // record with lower keys leaves it alone.
    for (const KeyRange& k : record.keys)
        history.nextKey = std::max(history.nextKey, std::int64_t{k.last} + 1);
    history.records.insert(history.records.begin(), std::move(record));
    write(history, path);
}

// nextKey is written back unchanged, so the keys of a removed import are not given out again. An
// unknown id leaves the entries as they are.
void ImportHistory::remove(const QString& id, const QString& path) {
    ImportHistoryFile history = read(path);
    std::erase_if(history.records, [&](const ImportRecord& r) { return r.id == id; });
    write(history, path);
}

void ImportHistory::clear(const QString& path) {
    ImportHistoryFile history;
    try {
        // Only damage is caught. If the file cannot be read, the exception leaves clear() and
        // nothing is written, so a mark that may still be good is not lost.
        history.nextKey = read(path).nextKey;
    } catch (const DamagedImportHistory&) {
        // Nothing of it is trusted: the keys start again with the emptied boxes.
    }
    // With no file and no key used there is nothing to keep, so no file is created. An existing
    // file is rewritten even at 0, which also replaces a damaged one.
    if (history.nextKey == 0 && !QFile::exists(path)) return;
    write(history, path);
}
