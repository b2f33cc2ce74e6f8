/*
 * Tracks by version numbers whether two derived datasets still match the survey data: m_raw goes
 * up with each raw change, and a dataset is current only while its m_builtFrom equals m_raw. Each
 * change loads the state for the current home directory if needed, alters it under m_mutex and
 * calls settle(), which publishes a snapshot for screens. When the flags then differ from what the
 * file holds, save() writes them after m_mutex is released. The file keeps flags and no versions,
 * so counting starts again at each load.
 */
#include "datasets/dataset_state.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "operations/app_store.h"
#include "operations/durable_files.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"

namespace {

// The order is that of Flags: entry at(dataset) is the out-of-date flag and entry at(dataset) + 2
// the deletion flag, so Aggregated uses 1 and 3. save() and ensureLoaded() both rely on it.
constexpr std::array<const char*, 4> kJsonKeys{"averagedOutOfDate", "aggregatedOutOfDate",
                                               "averagedAfterDeletion", "aggregatedAfterDeletion"};
constexpr std::array<const char*, 2> kBoxes{boxes::kAveragedDataName, boxes::kAggregatedDataName};

std::size_t at(Dataset d) { return d == Dataset::Averaged ? 0 : 1; }

// Whether an open box is empty; nullopt when it is not open, or when the store is busy
// with a writer's batch (another thread never waits for it). On the runner's thread the
// caller is a writer inside its commit, which holds the store.
std::optional<bool> boxEmpty(const char* name, store::BoxType type = std::nullopt) {
    std::optional<bool> empty;
    // An exception leaves the answer at nullopt, like a box that is not open, and each caller
    // picks its own fallback with value_or().
    const auto look = [&](store::Store& s) {
        try {
            if (s.isBoxOpen(name)) empty = s.box(name, type).isEmpty();
        } catch (const std::exception&) {
        }
    };
    if (ops::runner().onRunnerThread())
        look(appStore());
    else
        ops::runner().tryWithStore(look);
    return empty;
}

}  // namespace

DatasetState& DatasetState::instance() {
    // Initialised once even when several threads ask together. moveToThread() must be called from
    // the object's own thread, which here is still the one creating it.
    static DatasetState* state = [] {
        auto* s = new DatasetState;
        // Its signal reaches the screens on the UI thread, whichever thread asked first.
        if (QCoreApplication* app = QCoreApplication::instance()) s->moveToThread(app->thread());
        return s;
    }();
    return *state;
}

QString DatasetState::filePath() {
    return QDir(QString::fromStdString(appStore().homeDirectory()))
        .filePath(QLatin1String(kFileName));
}

// Call with m_mutex held. A changed home directory loads again, so one store's state is not
// applied to another. Example: a file with only averagedOutOfDate true gives m_raw 1 and
// m_builtFrom {0, 1}, from which flags() yields {true, false, false, false}.
void DatasetState::ensureLoaded() {
    const QString home = QString::fromStdString(appStore().homeDirectory());
    if (m_loaded && home == m_loadedFor) return;
    m_loaded = true;
    m_loadedFor = home;
    m_raw = 1;
    std::array<bool, 2> stale{false, false};
    m_deletedSince = {false, false};
    QFile file(filePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        for (std::size_t i = 0; i < 2; ++i) {
            stale[i] = o.value(QLatin1String(kJsonKeys[i])).toBool(false);
            m_deletedSince[i] = o.value(QLatin1String(kJsonKeys[i + 2])).toBool(false);
        }
    } else {
        // No state yet (data from before the state was kept): an empty dataset beside
        // survey data is out of date; a filled one is taken as current.
        const bool rawEmpty =
            boxEmpty(boxes::kSurveyResponses, surveyResponseType()).value_or(true);
        // Both fallbacks lean towards current: survey data that cannot be asked counts as empty
        // and a dataset that cannot be asked counts as filled, so neither marks anything out of
        // date.
        for (std::size_t i = 0; i < 2; ++i)
            stale[i] = !rawEmpty && boxEmpty(kBoxes[i]).value_or(false);
    }
    for (std::size_t i = 0; i < 2; ++i) m_builtFrom[i] = stale[i] ? 0 : m_raw;
    // Flags inferred without a file count as held too, so loading alone writes nothing; settle()
    // is called here just to publish them.
    m_fileHolds = flags();
    settle();
}

// A deletion counts only while its dataset is out of date, so a leftover m_deletedSince stays
// hidden on a current one. With m_raw 3 and m_builtFrom {3, 2}, only the aggregated dataset is out
// of date.
DatasetState::Flags DatasetState::flags() const {
    const bool averaged = m_builtFrom[0] != m_raw;
    const bool aggregated = m_builtFrom[1] != m_raw;
    return {averaged, aggregated, averaged && m_deletedSince[0], aggregated && m_deletedSince[1]};
}

// The snapshot answers without m_mutex unless there is none yet, reload() dropped it or the home
// directory changed. The slow path then loads, which publishes a snapshot for later calls.
bool DatasetState::isOutOfDate(Dataset dataset) {
    const QString home = QString::fromStdString(appStore().homeDirectory());
    {
        std::lock_guard lock(m_publishedMutex);
        if (m_published && m_published->home == home) return m_published->flags[at(dataset)];
    }
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    return flags()[at(dataset)];
}

// Takes m_mutex before m_publishedMutex, the same order as settle(). The readers release
// m_publishedMutex before they take m_mutex, so the two orders cannot cross.
void DatasetState::reload() {
    std::lock_guard lock(m_mutex);
    m_loaded = false;
    std::lock_guard published(m_publishedMutex);
    m_published.reset();
}

std::uint64_t DatasetState::rawVersion() {
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    return m_raw;
}

std::uint64_t DatasetState::builtFrom(Dataset dataset) {
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    return m_builtFrom[at(dataset)];
}

// If a build read version 4 and an import raised m_raw to 5 meanwhile, 4 is stored, the dataset
// stays out of date and a noted deletion is kept.
void DatasetState::built(Dataset dataset, std::uint64_t fromVersion) {
    bool changes = false;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded();
        m_builtFrom[at(dataset)] = fromVersion;
        if (fromVersion == m_raw) m_deletedSince[at(dataset)] = false;
        changes = settle();
    }
    if (changes) save(false);
}

// A dataset already out of date normally leaves the flags unchanged, and then no file is written.
// If save() throws, memory says out of date all the same.
void DatasetState::rebuilding(Dataset dataset) {
    bool changes = false;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded();
        m_builtFrom[at(dataset)] = 0;  // no raw version is 0: out of date whatever comes
        changes = settle();
    }
    if (changes) save(true);
}

bool DatasetState::answersDeletedSince(Dataset dataset) {
    const QString home = QString::fromStdString(appStore().homeDirectory());
    {
        std::lock_guard lock(m_publishedMutex);
        if (m_published && m_published->home == home) return m_published->flags[at(dataset) + 2];
    }
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    return flags()[at(dataset) + 2];
}

void DatasetState::rawDataChanging(RawChange change) {
    bool changes = false;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded();
        ++m_raw;
        // A dataset that was current learns why it is not any more; one out of date keeps
        // a deletion noted before.
        for (std::size_t i = 0; i < 2; ++i) {
            // With m_raw going from 3 to 4 and m_builtFrom {3, 2}, added rows reset the first
            // entry and leave the second. The reset also removes a mark left by storeCleared(),
            // which makes datasets current without clearing m_deletedSince.
            if (change == RawChange::Deleted)
                m_deletedSince[i] = true;
            else if (m_builtFrom[i] == m_raw - 1)
                m_deletedSince[i] = false;
        }
        changes = settle();
    }
    if (changes) save(true);
}

void DatasetState::storeCleared() {
    bool changes = false;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded();
        ++m_raw;
        // Here a box that cannot be asked counts as not emptied. As m_raw has just gone up, a
        // dataset not given the new version is out of date.
        if (boxEmpty(boxes::kSurveyResponses, surveyResponseType()).value_or(false)) {
            for (std::size_t i = 0; i < 2; ++i)
                if (boxEmpty(kBoxes[i]).value_or(false)) m_builtFrom[i] = m_raw;
        }
        changes = settle();
    }
    if (changes) save(false);
}

// Call with m_mutex held. Publishing comes before any file work, so screens see the change while
// the write is still under way.
bool DatasetState::settle() {
    const Flags now = flags();
    {
        std::lock_guard lock(m_publishedMutex);
        m_published = std::make_shared<const Published>(Published{m_loadedFor, now});
    }
    return now != m_fileHolds;
}

void DatasetState::save(bool mustSave) {
    // Taken before m_mutex, so callers must have released m_mutex first. The flags are read again
    // under both locks: of two waiting savers the first writes the latest state and the second may
    // find nothing left to do.
    std::lock_guard fileLock(m_fileMutex);
    Flags wanted{};
    QString path;
    {
        std::lock_guard lock(m_mutex);
        wanted = flags();
        if (wanted == m_fileHolds) return;  // a later change was saved first
        path = filePath();
    }
    QJsonObject o;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        o.insert(QLatin1String(kJsonKeys[i]), wanted[i]);
    try {
        replaceFileDurably(path.toStdString(), QJsonDocument(o).toJson().toStdString());
    } catch (const std::exception& e) {
        const QString why = ops::errorText(e);
        qDebug().noquote()
            << QStringLiteral("Could not save the datasets' state in %1: %2").arg(path, why);
        emit changed();  // in memory it holds either way
        // m_fileHolds was not updated, so the next change that settles still sees the difference
        // and tries the file again.
        if (mustSave) throw;
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // The home directory may have changed during the write; what was written then says nothing
        // about the file of the new one.
        if (path == filePath()) m_fileHolds = wanted;
    }
    emit changed();
}

bool isDatasetBuilt(Dataset dataset) { return !boxEmpty(kBoxes[at(dataset)]).value_or(false); }

QString noSurveyDataText() {
    return QStringLiteral("No survey data yet. Import a CSV file under Data Management.");
}

QString emptyDatasetText(Dataset dataset) {
    // Survey data that cannot be asked counts as empty, so the text then starts from the import
    // step.
    const bool rawEmpty = boxEmpty(boxes::kSurveyResponses, surveyResponseType()).value_or(true);
    // The year-group screens name what they lack first, then the whole road to it.
    if (rawEmpty && dataset == Dataset::Aggregated)
        return QStringLiteral(
            "No year-group data yet. Import a CSV file under Data Management, then create the "
            "averaged and the year-group data under Average (by Name).");
    if (rawEmpty) return noSurveyDataText();
    if (dataset == Dataset::Averaged)
        return QStringLiteral(
            "No averaged data yet. Create it under Data Management \u2192 Average (by Name) "
            "with \"Create Averaged Data (by Name)\".");
    return QStringLiteral(
        "No year-group data yet. Create it under Data Management \u2192 Average (by Name): "
        "first \"Create Averaged Data (by Name)\", then \"Create Aggregated Data (by year & "
        "sex)\".");
}
