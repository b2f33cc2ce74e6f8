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

namespace {

// Outcome of the attempts on the boxes, in the order they were met.
class ResetLog {
public:
    void cleared(const std::string& lowerName) { m_emptied.push_back(lowerName); }
    void failed(const std::string& lowerName, QString error) {
        m_errors.push_back({lowerName, std::move(error)});
    }
    // The first error of a box that no attempt emptied.
    std::optional<QString> firstUnresolvedError() const {
        for (const auto& e : m_errors) {
            if (std::find(m_emptied.begin(), m_emptied.end(), e.box) == m_emptied.end()) {
                return e.text;
            }
        }
        return std::nullopt;
    }

private:
    struct Failure {
        std::string box;
        QString text;
    };
    std::vector<std::string> m_emptied;
    std::vector<Failure> m_errors;
};

std::string lower(const char* name) { return QString::fromLatin1(name).toLower().toStdString(); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// One guarded attempt: its outcome is noted, nothing escapes.
void attempt(ResetLog& log, store::Store& s, const char* name, store::BoxType type) {
    try {
        ensureBoxOpen(s, name, type).clear();
        log.cleared(lower(name));
    } catch (const std::exception& e) {
        log.failed(lower(name), errorText(e));
    } catch (...) {
        log.failed(lower(name), QStringLiteral("Unknown error."));
    }
}

}  // namespace

std::optional<QString> softClearStoreData() {
    DatasetState::instance().rawDataChanging();
    std::optional<QString> error = softClearStoreData(appStore());
    // The fingerprints of cleared rows must not keep their rows from being imported again.
    StoredFingerprints::instance().invalidate();
    DatasetState::instance().storeCleared();
    // Its entries name rows that are gone; a later import would reuse their keys.
    try {
        ImportHistory::clear();
    } catch (const std::exception& e) {
        if (!error) error = QString::fromUtf8(e.what());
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
    return log.firstUnresolvedError();
}
