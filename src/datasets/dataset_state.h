#pragma once
// Whether the averaged and the aggregated datasets still match the survey data they were
// built from. Raw data changes (an import that stores rows, Clear All Data) make both out
// of date; a finished build of a dataset makes it current again. The state is kept in the
// file kFileName beside the store's boxes, so it survives a restart and travels with the
// data it describes. The runner's writers change it inside their commits (on the runner's
// thread); screens ask on the UI thread. `changed` reaches them there.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <mutex>

enum class Dataset { Averaged, Aggregated };

class DatasetState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "korvela-datasets.json";

    static DatasetState& instance();
    // The state file of the store's current home directory.
    static QString filePath();

    bool isOutOfDate(Dataset dataset);
    // Forgets what is held in memory: the next question reads the state file again, as
    // after a restart.
    void reload() {
        std::lock_guard lock(m_mutex);
        m_loaded = false;
    }

    // Versions of the raw data: a build notes the version it read (rawVersion() for the
    // averaged build, builtFrom(Averaged) for the aggregation, whose input is the averaged
    // dataset) and hands it to built() when its writes are done. A change in between
    // leaves the dataset out of date.
    std::uint64_t rawVersion();
    std::uint64_t builtFrom(Dataset dataset);
    void built(Dataset dataset, std::uint64_t fromVersion);

    // Before surveyResponses is written to: noted first, so that a crash in the write can
    // only leave a dataset marked out of date that is not.
    void rawDataChanging();
    // After Clear All Data: an emptied dataset of emptied survey data is current; any box
    // that could not be emptied leaves its dataset out of date.
    void storeCleared();

signals:
    void changed();

private:
    void ensureLoaded();
    void update();  // saves and signals when a dataset's state changed
    std::array<bool, 2> outOfDate() const;

    std::recursive_mutex m_mutex;  // the members below; held while `changed` is emitted
    QString m_loadedFor;           // the store's home directory the state belongs to
    bool m_loaded = false;
    std::uint64_t m_raw = 1;
    std::array<std::uint64_t, 2> m_builtFrom{1, 1};
    std::array<bool, 2> m_saved{false, false};
};

// Whether the dataset's box holds records: false for one never built (or emptied). When
// the store is busy and cannot be asked, it counts as built.
bool isDatasetBuilt(Dataset dataset);

// What an empty dataset screen says is missing and where to get it.
QString noSurveyDataText();
QString emptyDatasetText(Dataset dataset);
