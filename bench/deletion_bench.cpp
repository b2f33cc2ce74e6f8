// Deletion benchmark: a store of N survey rows (default 2,800,000), then (1) one student's
// rows deleted and (2) every row before the day that splits the store in half, each with
// its compaction and sync, timed beside the floor of reading that box file (honest_floor.h).
// The box is open and its values read before each timing, as the picker that the deletion
// starts from has read them; the first read after opening is printed on its own, and each
// step of the deletion beside the whole.
//
//   deletion_bench [count [dir]]   (with a dir the data is written there and kept)

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datasets/data_by_name.h"
#include "datasets/deletion_before_date.h"
#include "datasets/survey_deletion.h"
#include "honest_floor.h"
#include "operations/app_store.h"
#include "record/student_name.h"
#include "record/survey_response.g.h"
#include "store/store.h"
#include "survey_record_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

std::unique_ptr<store::Store> openStore(const std::string& dir) {
    auto s = std::make_unique<store::Store>();
    s->setHomeDirectory(dir);
    s->registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
    s->openBox(boxes::kSurveyResponses, surveyResponseType());
    s->openBox(boxes::kAveragedDataName);
    return s;
}

// Opens the box and reads its values once; prints how long that took.
std::unique_ptr<store::Store> openAndRead(const std::string& dir) {
    const auto t = Clock::now();
    auto s = openStore(dir);
    const auto values = s->box(boxes::kSurveyResponses, surveyResponseType()).values();
    std::printf("  open + first read of %zu rows:     %.3f s\n", values.size(), secondsSince(t));
    return s;
}

// Runs the deletion's steps as run() does, timing each; returns the whole time.
double timedRun(SurveyDeletion& d, store::Store& s) {
    const auto start = Clock::now();
    d.findRows(s);
    const double found = secondsSince(start);
    d.removeRows(s);
    d.removeAveraged(s);
    const double removed = secondsSince(start);
    d.compactAndSync(s);
    const double compacted = secondsSince(start);
    d.removeDamagedCopies(s);
    const double seconds = secondsSince(start);
    std::printf("  find %.3f s, remove (rows, averaged records) %.3f s, compact + sync %.3f s\n",
                found, removed - found, compacted - removed);
    return seconds;
}

void report(const char* what, double seconds, double floor, const DeletionOutcome& o,
            std::uintmax_t before, std::uintmax_t after) {
    std::printf(
        "%s: %.3f s = %.2f x floor of %.3f s (%lld rows deleted; file %.1f MB -> %.1f MB%s)\n",
        what, seconds, seconds / floor, floor, static_cast<long long>(o.rows), before / 1e6,
        after / 1e6, o.notCompacted.isEmpty() ? "" : "; NOT COMPACTED");
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2800000;
    const bool keep = argc > 2;
    const fs::path dir =
        keep ? fs::path(argv[2]) : fs::temp_directory_path() / "korvela-deletion-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string box = (dir / "surveyresponses.box").string();

    {
        auto s = openStore(dir.string());
        store::Box& b = s->box(boxes::kSurveyResponses, surveyResponseType());
        bench::RecordGenerator gen;
        constexpr std::size_t kBatch = 100000;
        for (std::size_t done = 0; done < count;) {
            std::vector<store::Value> batch;
            const std::size_t n = std::min(kBatch, count - done);
            batch.reserve(n);
            for (std::size_t i = 0; i < n; ++i) batch.push_back(gen.next());
            b.addAll(std::move(batch));
            done += n;
        }
        // An averaged record per student, as the averaged build leaves them: a deletion
        // looks for the students it leaves with no rows.
        std::set<QString> names;
        b.forEach([&](const store::Key&, const store::Value& v) {
            names.insert(fullNameKey(*v.ifRecord<SurveyResponse>()));
        });
        std::vector<std::pair<store::Key, store::Value>> averaged;
        for (const QString& n : names)
            averaged.emplace_back(store::Key::text(n.toStdString()),
                                  store::Value(store::Map{{store::Value("First Name"),
                                                           store::Value(n.toStdString())}}));
        s->box(boxes::kAveragedDataName).putAll(std::move(averaged));
        std::printf("  %zu students with an averaged record\n", names.size());
        s->closeAll();
    }

    // (1) One student.
    {
        const double floor = bench::honestFloorSeconds(box);
        auto s = openAndRead(dir.string());
        const QString name = QStringLiteral("Amelia Smith");  // the generator's first student
        const student_name::Matcher same(name);
        RowSelection rows;
        rows.match = [same](const SurveyResponse& r) { return same(r); };
        rows.averagedKey = [same](const QString& key) { return same.matchesName(key); };
        const auto before = fs::file_size(box);
        SurveyDeletion d(std::move(rows));
        const double seconds = timedRun(d, *s);
        const DeletionOutcome o = d.outcome();
        report("delete one student, compacted + synced", seconds, floor, o, before,
               fs::file_size(box));
        s->closeAll();
    }

    // (2) Half of the store, by day.
    {
        const double floor = bench::honestFloorSeconds(box);
        auto s = openAndRead(dir.string());
        std::vector<std::int64_t> times;
        for (const store::Value& v : s->box(boxes::kSurveyResponses, surveyResponseType()).values())
            times.push_back(v.ifRecord<SurveyResponse>()->responseTime().microsSinceEpoch);
        std::nth_element(times.begin(),
                         times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                         times.end());
        const QDate day =
            QDateTime::fromMSecsSinceEpoch(times[times.size() / 2] / 1000, Qt::LocalTime).date();
        const auto before = fs::file_size(box);
        SurveyDeletion d(rowsAnsweredBefore(day));
        const double seconds = timedRun(d, *s);
        const DeletionOutcome o = d.outcome();
        report("delete before a day (about half), compacted + synced", seconds, floor, o, before,
               fs::file_size(box));
        s->closeAll();
    }
    if (!keep) fs::remove_all(dir);
    return 0;
}
