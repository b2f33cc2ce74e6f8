#pragma once
// Whether the averaged and the aggregated datasets still match the survey data they were
// built from. Raw data changes (an import that stores rows, Clear All Data) make both out
// of date; a finished build of a dataset makes it current again. The state is kept in the
// file kFileName beside the store's boxes, so it survives a restart and travels with the
// data it describes. The runner's writers change it inside their commits (on the runner's
// thread); screens ask on the UI thread. `changed` reaches them there.
//
// Durable in order: a change returns once the file holding it is on the device, so a
// writer marks a dataset out of date before it touches its box and current only after the
// box is flushed. Screens read the state as last published in memory, never waiting for
// the file.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

enum class Dataset { Averaged, Aggregated };

// What changed the survey data: the out-of-date bar says why.
enum class RawChange { Added, Deleted };

class DatasetState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kFileName = "korvela-datasets.json";

    static DatasetState& instance();
    // The state file of the store's current home directory.
    static QString filePath();

    bool isOutOfDate(Dataset dataset);
    // Whether answers were deleted since the dataset was last built.
    bool answersDeletedSince(Dataset dataset);
    // Forgets what is held in memory: the next question reads the state file again, as
    // after a restart.
    void reload();

    // Versions of the raw data: a build notes the version it read (rawVersion() for the
    // averaged build, builtFrom(Averaged) for the aggregation, whose input is the averaged
    // dataset) and hands it to built() when its writes are done and flushed. A change in
    // between leaves the dataset out of date.
    std::uint64_t rawVersion();
    std::uint64_t builtFrom(Dataset dataset);
    void built(Dataset dataset, std::uint64_t fromVersion);

    // Before a dataset's box is emptied or rewritten as a whole: it is out of date until
    // built() says otherwise. Throws std::system_error when the file cannot say so (then
    // the box must not be touched).
    void rebuilding(Dataset dataset);
    // Before surveyResponses is written to: noted first, so that a crash in the write can
    // only leave a dataset marked out of date that is not. Throws as rebuilding() does.
    void rawDataChanging(RawChange change = RawChange::Added);
    // After Clear All Data, once the boxes are flushed: an emptied dataset of emptied survey
    // data is current; any box that could not be emptied leaves its dataset out of date.
    void storeCleared();

signals:
    void changed();

private:
    // Both datasets' out-of-date flags, then whether answers were deleted since each was
    // built.
    using Flags = std::array<bool, 4>;
    struct Published {
        QString home;
        Flags flags;
    };

    void ensureLoaded();
    // With m_mutex held: publishes the state and says whether the file must change.
    bool settle();
    // Without m_mutex: writes the latest settled state to the file, then signals. Throws
    // when the file cannot be written and `mustSave`; logs the failure otherwise.
    void save(bool mustSave);
    Flags flags() const;

    std::recursive_mutex m_mutex;  // the members below; never held during file work
    QString m_loadedFor;           // the store's home directory the state belongs to
    bool m_loaded = false;
    std::uint64_t m_raw = 1;
    std::array<std::uint64_t, 2> m_builtFrom{1, 1};
    std::array<bool, 2> m_deletedSince{false, false};
    Flags m_fileHolds{};  // as far as known

    std::mutex m_fileMutex;  // one file write at a time

    // What screens read: taken and replaced under m_publishedMutex alone.
    std::mutex m_publishedMutex;
    std::shared_ptr<const Published> m_published;
};

// Whether the dataset's box holds records: false for one never built (or emptied). When
// the store is busy and cannot be asked, it counts as built.
bool isDatasetBuilt(Dataset dataset);

// What an empty dataset screen says is missing and where to get it.
QString noSurveyDataText();
QString emptyDatasetText(Dataset dataset);
