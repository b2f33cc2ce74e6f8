#include "datasets/import_history.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <stdexcept>

#include "operations/app_store.h"
#include "operations/durable_files.h"

void addKeys(std::vector<KeyRange>& ranges, const std::vector<std::uint32_t>& keys) {
    for (const std::uint32_t k : keys) {
        if (!ranges.empty() && ranges.back().last != UINT32_MAX && ranges.back().last + 1 == k)
            ranges.back().last = k;
        else
            ranges.push_back({k, k});
    }
}

qint64 keyCount(const std::vector<KeyRange>& ranges) {
    qint64 n = 0;
    for (const KeyRange& r : ranges) n += static_cast<qint64>(r.last) - r.first + 1;
    return n;
}

QString ImportHistory::filePath() {
    return QDir(QString::fromStdString(appStore().homeDirectory()))
        .filePath(QLatin1String(kFileName));
}

std::vector<ImportRecord> ImportHistory::load(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read " + path + ": " + file.errorString()).toStdString());
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw std::runtime_error(("The import history " + path + " is damaged.").toStdString());
    std::vector<ImportRecord> records;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        ImportRecord r;
        r.id = o.value(QLatin1String("id")).toString();
        r.time =
            QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        for (const QJsonValue& f : o.value(QLatin1String("files")).toArray())
            r.files << f.toString();
        r.rows = o.value(QLatin1String("rows")).toInteger();
        for (const QJsonValue& k : o.value(QLatin1String("keys")).toArray()) {
            const QJsonArray pair = k.toArray();
            const qint64 first = pair.at(0).toInteger(-1);
            const qint64 last = pair.at(1).toInteger(-1);
            if (first < 0 || last < first || last > UINT32_MAX)
                throw std::runtime_error(
                    ("The import history " + path + " is damaged.").toStdString());
            r.keys.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)});
        }
        records.push_back(std::move(r));
    }
    return records;
}

void ImportHistory::save(const std::vector<ImportRecord>& records, const QString& path) {
    QJsonArray all;
    for (const ImportRecord& r : records) {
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
    // QSaveFile writes a temporary file, flushes it to the device and renames it over.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(all).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        throw std::runtime_error(
            ("Cannot save the import history " + path + ": " + file.errorString()).toStdString());
    }
    // The file reached the device before its rename; the rename lives in the folder.
    flushFolderOf(path);
}

void ImportHistory::add(ImportRecord record, const QString& path) {
    std::vector<ImportRecord> records = load(path);
    if (record.id.isEmpty()) record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    records.insert(records.begin(), std::move(record));
    save(records, path);
}

void ImportHistory::remove(const QString& id, const QString& path) {
    std::vector<ImportRecord> records = load(path);
    std::erase_if(records, [&](const ImportRecord& r) { return r.id == id; });
    save(records, path);
}

void ImportHistory::clear(const QString& path) {
    if (!QFile::exists(path)) return;
    if (!QFile::remove(path))
        throw std::runtime_error(("Cannot remove the import history " + path).toStdString());
    flushFolderOf(path);
}
