/*
 * Turns the counts and failed rows of an import into the sentences the user reads. ImportTally
 * gathers names and minutes row by row, and span() reduces them to students and days, which
 * importMessages puts into the closing line of a clean import. Failures take a path of their own:
 * addFailure and addUnlistedFailures collect them in one list of groups, and failureGroupText
 * words a single group. Numbers and month names are written in English whatever the system's
 * language.
 */
#include "datasets/import_summary.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <algorithm>
#include <functional>
#include <set>

#include "record/student_name.h"

namespace {

// Groups the digits the English way on any system: 12345 becomes "12,345".
QString number(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString count(qint64 n, const char* one, const char* many) {
    return number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

const char* kCleanClosing = "Data imported successfully!";
const char* kSkippedWhy = " (fewer than 11 fields or no response time)";

// The order of the cases decides which message wins when several apply: an empty file first, then
// one that is no survey export, then a stopped import, then an error, and plain counts last.
QString fileSummary(const FileImportCounts& f) {
    if (f.empty) return QStringLiteral("CSV file is empty: ") + f.name;
    QStringList parts;
    parts << number(f.imported) + QStringLiteral(" imported");
    if (f.alreadyStored) parts << number(f.alreadyStored) + QStringLiteral(" already stored");
    if (f.failed) parts << number(f.failed) + QStringLiteral(" failed");
    if (f.skipped)
        parts << number(f.skipped) + QStringLiteral(" skipped") + QLatin1String(kSkippedWhy);
    // When every data row was imported the breakdown would only repeat the total, so it reads "12
    // rows imported". Otherwise both are given, as in "12 rows: 10 imported, 2 failed".
    const QString counts =
        f.dataRows() == f.imported
            ? QStringLiteral("%1 imported").arg(count(f.dataRows(), "row", "rows"))
            : QStringLiteral("%1: %2").arg(count(f.dataRows(), "row", "rows"),
                                           parts.join(QStringLiteral(", ")));
    // The error of such a file is worded to continue a sentence that starts with the file's name,
    // so it gets no "Error processing" in front.
    if (f.notSurveyExport) return f.name + QLatin1Char(' ') + f.error;
    // Name and counts go in through one arg() call, so a file name that itself holds "%2" is not
    // filled in by mistake.
    if (f.stopped)
        return QStringLiteral("%1: the import stopped in this file, after %2.").arg(f.name, counts);
    if (!f.error.isEmpty()) {
        QString text =
            QStringLiteral("Error processing file \"") + f.name + QStringLiteral("\": ") + f.error;
        // What went in before the error; a file none of whose rows could be used says so
        // in its error already.
        if (f.imported + f.alreadyStored > 0)
            text += QStringLiteral(" Before that: ") + counts + QLatin1Char('.');
        return text;
    }
    if (f.dataRows() == 0)
        return f.name + QStringLiteral(" holds only a header row: nothing to import.");
    return f.name + QStringLiteral(": ") + counts + QLatin1Char('.');
}

}  // namespace

QString rowCount(qint64 n) { return count(n, "row", "rows"); }

// Hashes the addresses of the three entries, not their texts. The factors make the position count:
// without them, the same entry as first and last name would cancel itself out in the XOR.
std::size_t ImportTally::NameKeyHash::operator()(const NameKey& k) const noexcept {
    const std::hash<const void*> h;
    return h(k.first) ^ (h(k.middle) * 31) ^ (h(k.last) * 1000003);
}

void ImportTally::add(const SurveyResponsePtr& row) {
    const NameKey key{row->entry(SurveyField::FirstName), row->entry(SurveyField::MiddleName),
                      row->entry(SurveyField::LastName)};
    // Keeps the first row seen for each combination of name entries; later rows with the same
    // three change nothing, so the map grows with the names and not with the rows.
    m_names.try_emplace(key, row);
    const store::DateTime t = row->responseTime();
    // Floor division: a time before 1970 still falls into its own minute.
    constexpr std::int64_t kMinute = 60'000'000;
    std::int64_t minute = t.microsSinceEpoch / kMinute;
    // Division in C++ rounds towards zero: -1 microsecond gives minute 0 with remainder -1, and
    // the step down makes it minute -1, which is 23:59 on 31 December 1969.
    if (t.microsSinceEpoch % kMinute < 0) --minute;
    (t.isUtc ? m_utcMinutes : m_localMinutes).insert(minute);
}

ImportTally::Span ImportTally::span() const {
    Span out;
    // The same student may be written in other cases or spacing, or come from another
    // pool of texts: the distinct names are compared as the charts compare them.
    QSet<QString> students;
    for (const auto& [key, row] : m_names) students.insert(student_name::normalised(*row));
    out.students = static_cast<qint64>(students.size());
    std::set<QDate> days;
    // Minutes stored as UTC become UTC dates and the others local dates. A calendar date found in
    // both sets is counted once.
    for (const auto* minutes : {&m_utcMinutes, &m_localMinutes}) {
        const Qt::TimeSpec spec = minutes == &m_utcMinutes ? Qt::UTC : Qt::LocalTime;
        for (const std::int64_t m : *minutes)
            days.insert(QDateTime::fromMSecsSinceEpoch(m * 60'000, spec).date());
    }
    out.days = static_cast<qint64>(days.size());
    if (!days.empty()) {
        // The set is ordered, so its two ends are the earliest and the latest day.
        out.first = *days.begin();
        out.last = *days.rbegin();
    }
    return out;
}

// For 240 rows by 12 students on three days this gives "Imported 240 rows: 12 students on 3 days
// from 5 Feb to 7 Feb 2024."
QString cleanImportText(qint64 rows, const ImportTally::Span& span) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString dates;
    // Without any day both dates are invalid, and the sentence leaves the dates out.
    if (span.first.isValid()) {
        const auto day = [&](const QDate& d, bool withYear) {
            return QString::number(d.day()) + QLatin1Char(' ') +
                   english.monthName(d.month(), QLocale::ShortFormat) +
                   (withYear ? QLatin1Char(' ') + QString::number(d.year()) : QString());
        };
        // The first date carries its year only when the years differ: "from 30 Dec 2023 to 2 Jan
        // 2024", but "from 5 Feb to 7 Feb 2024".
        if (span.first == span.last)
            dates = QStringLiteral(" on ") + day(span.first, true);
        else
            dates = QStringLiteral(" from ") +
                    day(span.first, span.first.year() != span.last.year()) +
                    QStringLiteral(" to ") + day(span.last, true);
    }
    // Calendar days, said as days: one student may sit twice on a day.
    const QString days =
        span.days > 1 ? QStringLiteral(" on ") + count(span.days, "day", "days") : QString();
    return QStringLiteral("Imported %1: %2%3%4.")
        .arg(count(rows, "row", "rows"), count(span.students, "student", "students"), days, dates);
}

ImportMessages importMessages(const std::vector<FileImportCounts>& files, bool stopped,
                              const ImportTally::Span& added) {
    // The shorter form sets the kCleanClosing text only for a clean import, so comparing the
    // closing line with it below serves as the test for one. Both places must go on using the same
    // constant.
    ImportMessages out = importMessages(files, stopped);
    qint64 imported = 0;
    for (const FileImportCounts& f : files) imported += f.imported;
    // A clean import that stored rows says what they cover; one that stored nothing (only
    // header rows) keeps the plain line.
    if (out.closing == QLatin1String(kCleanClosing) && imported > 0)
        out.closing = cleanImportText(imported, added);
    return out;
}

ImportMessages importMessages(const std::vector<FileImportCounts>& files, bool stopped) {
    FileImportCounts total;
    qint64 filesFailed = 0;
    qint64 filesWithoutRows = 0;
    for (const FileImportCounts& f : files) {
        total.imported += f.imported;
        total.alreadyStored += f.alreadyStored;
        total.failed += f.failed;
        total.skipped += f.skipped;
        if (!f.error.isEmpty()) ++filesFailed;
        // A file the import stopped in is left out: that it shows no rows need not mean that it
        // holds none.
        if (!f.stopped && (f.empty || f.noDataRows())) ++filesWithoutRows;
    }
    ImportMessages out;
    // A file without data rows says so, but does not by itself turn the closing line into
    // a sum-up: nothing was lost.
    const bool clean = !stopped && total.alreadyStored == 0 && total.failed == 0 &&
                       total.skipped == 0 && filesFailed == 0;
    out.clean = clean;
    if (clean) {
        // In a clean import only the files that held no data rows get a line of their own; the
        // closing line speaks for the others.
        for (const FileImportCounts& f : files)
            if (f.noDataRows()) out.fileSummaries << fileSummary(f);
        out.closing = QString::fromLatin1(kCleanClosing);
        return out;
    }
    for (const FileImportCounts& f : files) out.fileSummaries << fileSummary(f);
    const QString imported = count(total.imported, "new row", "new rows");
    // A stopped import gets this one sentence in place of the sum-up, while the lines for the
    // files still carry the details.
    if (stopped) {
        out.closing =
            QStringLiteral("Imported %1 before the import stopped; the rest was not imported.")
                .arg(imported);
        return out;
    }
    // Parts with a count of zero are left out, which gives for example "Imported 10 new rows; 2
    // rows were already stored; 1 file failed."
    QStringList parts{QStringLiteral("Imported ") + imported};
    if (total.alreadyStored)
        parts << count(total.alreadyStored, "row was", "rows were") +
                     QStringLiteral(" already stored");
    if (total.failed) parts << count(total.failed, "row", "rows") + QStringLiteral(" failed");
    if (total.skipped)
        parts << count(total.skipped, "row was", "rows were") + QStringLiteral(" skipped") +
                     QLatin1String(kSkippedWhy);
    if (filesFailed) parts << count(filesFailed, "file", "files") + QStringLiteral(" failed");
    if (filesWithoutRows)
        parts << count(filesWithoutRows, "file", "files") + QStringLiteral(" held no data rows");
    out.closing = parts.join(QStringLiteral("; ")) + QLatin1Char('.');
    return out;
}

namespace {

const QLatin1StringView kTimePrefix("Invalid date format: ");

// A day-first date with an optional time, as spreadsheets write them ("5/02/2024 9:06"),
// in the platform's form; empty when the text is not one.
QString platformFormOf(const QString& time) {
    // Static, so the pattern is built once and reused. The groups are day, month, year, then hour,
    // minute and second; the time as a whole and its seconds may be missing.
    static const QRegularExpression spreadsheet(QStringLiteral(
        R"(^(\d{1,2})[/.](\d{1,2})[/.](\d{4})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    const QRegularExpressionMatch m = spreadsheet.match(time.trimmed());
    if (!m.hasMatch()) return {};
    // QDate takes year, month, day, hence the reversed groups. "02/25/2024" would need a month 25,
    // so the date is invalid and the result empty.
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    // A group that did not match is an empty text and converts to 0, so a date without a time
    // becomes midnight and "9:06" becomes 09:06:00.
    const QTime at(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !at.isValid()) return {};
    // The clock time is kept as written and "Z" is only appended, without any conversion between
    // time zones: "5/02/2024 9:06" becomes "2024-02-05T09:06:00Z".
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
           at.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('Z');
}

}  // namespace

// Rows of one file that failed for the same kind of reason share a group, and for Other the error
// text must match as well. Three bad response times therefore make one group even though their
// texts differ.
void addFailure(std::vector<FailureGroup>& groups, const QString& file,
                const rawdata::FailedRow& row) {
    const bool byText = row.kind == rawdata::RowFailure::Other;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const FailureGroup& g) {
        return g.file == file && g.kind == row.kind && (!byText || g.error == row.error);
    });
    if (it == groups.end()) {
        // The group keeps the error of the row that opened it, which failureGroupText later shows
        // as the sample for all of them.
        groups.push_back({file, row.kind, row.error, 0, {}});
        it = std::prev(groups.end());
    }
    ++it->count;
    // Only the first three row numbers are kept, while the count goes on; the difference is what
    // later shows as an ellipsis.
    if (it->firstRows.size() < 3) it->firstRows.push_back(row.row);
}

// Adds failures known only by number. For kinds other than Other they join the group addFailure
// made, so 1,000 listed and 200 unlisted rows give one group of 1,200. Listed rows should be added
// first: a group opened here has an empty error, and addFailure does not fill it in later.
void addUnlistedFailures(std::vector<FailureGroup>& groups, const QString& file,
                         rawdata::RowFailure kind, qint64 n) {
    if (n <= 0) return;
    // Rows that failed for another reason are told apart by their texts, which are not
    // kept past the listed ones: they make a group of their own.
    const bool byText = kind == rawdata::RowFailure::Other;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const FailureGroup& g) {
        return g.file == file && g.kind == kind && (!byText || g.error.isEmpty());
    });
    if (it == groups.end()) {
        groups.push_back({file, kind, QString(), 0, {}});
        it = std::prev(groups.end());
    }
    it->count += n;
}

// Gives for example "5 rows of a.csv failed (rows 2, 3, 7, …): " followed by the reason.
QString failureGroupText(const FailureGroup& group) {
    QString rows;
    // A group made only of unlisted failures has no row numbers, and the brackets are then left
    // out.
    if (!group.firstRows.empty()) {
        QStringList numbers;
        for (const std::uint64_t r : group.firstRows) numbers << number(static_cast<qint64>(r));
        rows =
            QStringLiteral(" (%1 %2%3)")
                .arg(group.firstRows.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                     numbers.join(QStringLiteral(", ")),
                     group.count > static_cast<qint64>(group.firstRows.size())
                         ? QStringLiteral(", \u2026")
                         : QString());
    }
    const QString head = QStringLiteral("%1 of %2 failed%3: ")
                             .arg(count(group.count, "row", "rows"), group.file, rows);
    QString what;
    switch (group.kind) {
        case rawdata::RowFailure::ResponseTime: {
            // An error without the known prefix, or an empty one, leaves the time empty, and the
            // sentence then speaks of the response times in general.
            const QString time = group.error.startsWith(kTimePrefix)
                                     ? group.error.mid(kTimePrefix.size())
                                     : QString();
            // Serves two purposes: when it is not empty it is the user's own time rewritten as the
            // example to show, and it is also the sign that a spreadsheet may have saved the file.
            const QString platform = platformFormOf(time);
            const QString subject = time.isEmpty() ? QStringLiteral("The response times are")
                                                   : QStringLiteral("The response time ") + time +
                                                         QStringLiteral(" is");
            what = subject +
                   QStringLiteral(" not in the survey platform's format, e.g. %1.")
                       .arg(platform.isEmpty() ? QStringLiteral("2024-02-05T09:06:00Z") : platform);
            // Day/month/year with a short time is what a spreadsheet writes on saving.
            what += platform.isEmpty() ? QStringLiteral(" Import the platform's original export.")
                                       : QStringLiteral(
                                             " Was the file re-saved by a spreadsheet? Import the "
                                             "platform's original export.");
            break;
        }
        case rawdata::RowFailure::TooWide:
            what = group.error.isEmpty()
                       ? QStringLiteral("The rows have more fields than can be read.")
                       : group.error;
            what += QStringLiteral(" Check that the file is the survey platform's export.");
            break;
        case rawdata::RowFailure::Other:
            // The error is empty only for a group whose texts were not kept, so the message
            // explains why no reason is given.
            what = group.error.isEmpty()
                       ? QStringLiteral(
                             "The rows could not be stored (not listed: only the first "
                             "rows of a file are kept).")
                       : group.error;
            break;
    }
    return head + what;
}

QString importHeading(const QStringList& files, const QDateTime& started) {
    constexpr qsizetype kNamed = 3;
    // Up to four files are named in full; from five on, the first three are named and the rest
    // counted. At least two are then left over, so the fixed plural "more files" fits: five files
    // give "a, b, c and 2 more files".
    QStringList named = files.mid(0, files.size() > kNamed + 1 ? kNamed : files.size());
    QString list;
    if (named.size() < files.size()) {
        const qsizetype more = files.size() - named.size();
        list = named.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more files").arg(more);
    } else if (named.size() > 1) {
        // The last name is taken out of the list first, so that the commas join only the names
        // before "and": "a, b and c".
        const QString last = named.takeLast();
        list = named.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    } else {
        // value(0) gives an empty text for an empty list, where indexing would be out of range.
        list = named.value(0);
    }
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("Import of %1 at %2")
        .arg(list, us.toString(started.toLocalTime().time(), QStringLiteral("h:mm:ss AP")));
}
