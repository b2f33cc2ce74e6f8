#include "datasets/app_reset.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "datasets/dataset_state.h"
#include "datasets/import_history.h"
#include "datasets/response_fingerprints.h"
#include "operations/app_store.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"

namespace {

// Outcome of the attempts on the boxes, in the order they were met.
class ResetLog {
public:
    void cleared(const std::string& lowerName) { m_emptied.push_back(lowerName); }
    void failed(const std::string& lowerName, QString error) {
        m_errors.push_back({lowerName, std::move(error)});
    }
    void copiesFailed(QString error) {
        if (!m_copiesError) m_copiesError = std::move(error);
    }
    // The first error of a box that no attempt emptied, else of copies left behind.
    std::optional<QString> firstUnresolvedError() const {
        for (const auto& e : m_errors) {
            if (std::find(m_emptied.begin(), m_emptied.end(), e.box) == m_emptied.end()) {
                return e.text;
            }
        }
        return m_copiesError;
    }

private:
    struct Failure {
        std::string box;
        QString text;
    };
    std::vector<std::string> m_emptied;
    std::vector<Failure> m_errors;
    std::optional<QString> m_copiesError;
};

std::string lower(const char* name) { return QString::fromLatin1(name).toLower().toStdString(); }

// One guarded attempt: its outcome is noted, nothing escapes.
void attempt(ResetLog& log, store::Store& s, const char* name, store::BoxType type) {
    try {
        store::Box& box = ensureBoxOpen(s, name, type);
        box.clear();
        // Emptied on the device before "All data cleared." and before the state says so.
        box.flush();
        log.cleared(lower(name));
    } catch (const std::exception& e) {
        log.failed(lower(name), ops::errorText(e));
    } catch (...) {
        log.failed(lower(name), ops::unknownErrorText());
    }
}

// The copies of damaged data file tails that opening kept aside hold student rows too.
void removeDamagedCopies(ResetLog& log, store::Store& s, const char* name) {
    try {
        s.removeDamagedCopies(name);
    } catch (const std::exception& e) {
        log.copiesFailed(ops::errorText(e));
    }
}

}  // namespace

std::optional<QString> softClearStoreData() {
    try {
        DatasetState::instance().rawDataChanging();
    } catch (const std::exception&) {
        // The data goes all the same: the user asked for it. storeCleared() tries again.
    }
    std::optional<QString> error = softClearStoreData(appStore());
    // The fingerprints of cleared rows must not keep their rows from being imported again.
    StoredFingerprints::instance().invalidate();
    DatasetState::instance().storeCleared();
    // Its entries name rows that are gone; a later import would reuse their keys.
    try {
        ImportHistory::clear();
    } catch (const std::exception& e) {
        if (!error) error = ops::errorText(e);
    }
    return error;
}

std::optional<QString> softClearStoreData(store::Store& s) {
    ResetLog log;
    attempt(log, s, boxes::kSurveyResponses, surveyResponseType());
    attempt(log, s, boxes::kAveragedDataName, std::nullopt);
    attempt(log, s, boxes::kAveragedDataCode, std::nullopt);
    attempt(log, s, boxes::kAggregatedDataName, std::nullopt);

    // Second attempts under the lower-case names. The survey box is asked for with its record
    // type: an untyped request would be refused while it is open, and would leave it open
    // untyped (unusable for imports) when the first attempt could not open it.
    constexpr std::array<const char*, 4> kLegacyNames = {"surveyresponses", "averageddataname",
                                                         "averageddatacode", "aggregateddataname"};
    for (const char* name : kLegacyNames) {
        const bool isSurvey = std::string(name) == "surveyresponses";
        attempt(log, s, name, isSurvey ? surveyResponseType() : store::BoxType());
    }
    for (const char* name : {boxes::kSurveyResponses, boxes::kAveragedDataName,
                             boxes::kAveragedDataCode, boxes::kAggregatedDataName})
        removeDamagedCopies(log, s, name);
    return log.firstUnresolvedError();
}

void clearAllDataWriter(ops::Writer& w) {
    std::optional<QString> error;
    w.commit([&error](store::Store&) { error = softClearStoreData(); });
    if (error)
        w.failure(QStringLiteral("Error clearing data: ") + *error);
    else
        w.message(QStringLiteral("All data cleared."));
}
