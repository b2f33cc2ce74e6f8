/*
 * Turns the students listed on screen into one PDF: a cover with the filters and the list, then a
 * report per student. make() drives it: it groups the stored rows by student, matches each listed
 * student to a group, builds the blocks of every part and only then has the parts painted.
 * Students and their rows run in parallel by index; the parts have the cover ahead of the reports.
 * Progress is shared with another thread, so it is read and written through its atomics.
 */
#include "charts/follow_up_pack.h"

#include <QHash>
#include <QPainter>

#include "charts/student_report.h"
#include "record/year_group.h"

namespace follow_up_pack {

namespace {

namespace wc = wellbeing_changes;
using report_pages::Block;
using report_pages::drawText;
using report_pages::kGap;
using report_pages::sized;

// A part's pages take about nine times as long to paint as its report to build: the bar
// moves evenly when painting counts that much more.
constexpr int kPaintSteps = 9;
constexpr double kRowHeight = 16;
constexpr double kCellPadding = 6;
const QString kNone = QStringLiteral("\u2014");

// The list's columns, their share of the page's width adding up to 1.
struct Column {
    const char* title;
    double share;
};
// Cells are matched to these by position, so the heading, the rows of coverBlocks() and this table
// must keep one order; a row with more than six cells would read past the end. At a width of 500
// the first two columns take 125 and 50.
constexpr Column kColumns[] = {{"Student", 0.25}, {"Year group", 0.1}, {"Previous", 0.155},
                               {"Latest", 0.155}, {"Change", 0.07},    {"Reason", 0.27}};

QString dateText(QDate d) {
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString scoreOn(const wc::Sitting& s) {
    return QString::number(s.score) + QStringLiteral(" on ") + student_rows::formatDate(s.time);
}

// With a fall of 2 and a run of 3 the text ends "or low (below -1) at each of the last 3
// sittings". A run of 1 has its own wording, since "each of the last 1" would not read.
QString criteriaText(const wc::Criteria& c) {
    const QString low = c.lowRun == 1
                            ? QStringLiteral("at the latest sitting")
                            : QStringLiteral("at each of the last %1 sittings").arg(c.lowRun);
    return QStringLiteral(
               "Listed: fell by at least %1 points since the previous sitting, or low "
               "(below -1) ")
               .arg(c.fall) +
           low;
}

// One line of the list: the cells painted across the row, each cut to its column.
Block rowBlock(QStringList cells, bool heading, const QFont& font) {
    // The painter runs after this call has returned, so the closure owns the cells and a copy of
    // the font.
    return {kRowHeight, [cells = std::move(cells), heading, font](QPainter& p, const QRectF& r) {
                const QFont f = sized(font, 10, heading);
                double x = r.left();
                for (int i = 0; i < cells.size(); ++i) {
                    const double w = r.width() * kColumns[i].share;
                    drawText(p, QRectF(x, r.top(), w - kCellPadding, r.height()), cells[i], f);
                    x += w;
                }
                p.setPen(heading ? QPen(Qt::black, 1) : QPen(QColor(0, 0, 0, 60), 0.5));
                p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
            }};
}

}  // namespace

// The cover is painted but not built, hence the n + 1: 2 students give 2 + 3 * 9 = 29.
int steps(const Request& request) {
    const int n = static_cast<int>(request.students.size());
    return n + (n + 1) * kPaintSteps;
}

QString fileBaseName(QDate madeOn) {
    return QStringLiteral("Wellbeing follow-up ") + madeOn.toString(Qt::ISODate);
}

std::vector<std::span<const SurveyResponse* const>> rowsOfListed(
    const student_rows::StudentRows& all, std::span<const wc::StudentChange> students) {
    // Both lists come from one grouping of the rows, so a listed student is found by its
    // label; namesakes' labels differ, and equal identities decide where they do not.
    QMultiHash<QString, std::size_t> byLabel;
    byLabel.reserve(static_cast<qsizetype>(all.students()));
    for (std::size_t i = 0; i < all.students(); ++i) byLabel.insert(all.identities[i].label(), i);
    std::vector<std::span<const SurveyResponse* const>> out;
    out.reserve(students.size());
    for (const wc::StudentChange& s : students) {
        std::span<const SurveyResponse* const> rows;
        // Equal keys sit next to each other in a QMultiHash, so the walk ends at the first other
        // label.
        for (auto it = byLabel.constFind(s.student.label());
             it != byLabel.constEnd() && it.key() == s.student.label(); ++it)
            if (all.identities[*it] == s.student) rows = all.rowsOf(*it);
        // Pushed even when nothing matched, because make() pairs this list with the students by
        // index.
        out.push_back(rows);
    }
    return out;
}

QStringList coverLines(const Request& request) {
    const auto n = request.students.size();
    return {QStringLiteral("Made on ") + dateText(request.madeOn), criteriaText(request.criteria),
            QStringLiteral("Year group: ") + request.yearGroup,
            QStringLiteral("Search: ") +
                (request.search.trimmed().isEmpty()
                     ? QStringLiteral("none")
                     : QStringLiteral("\u201C%1\u201D").arg(request.search.trimmed())),
            (n == 1 ? QStringLiteral("1 student") : QStringLiteral("%L1 students").arg(n)) +
                QStringLiteral(", each with a report on the pages after this list")};
}

std::vector<Block> coverBlocks(const Request& request) {
    const QFont& font = request.font;
    std::vector<Block> blocks;
    const QStringList lines = coverLines(request);
    // Thirty for the title and 17 for each of the five lines make 115 before the gap; the painter
    // relies on the same numbers. Capturing by value copies the font behind the reference, so the
    // block does not depend on the request.
    blocks.push_back({30.0 + 17.0 * lines.size() + kGap, [=](QPainter& p, const QRectF& r) {
                          drawText(p, QRectF(r.left(), r.top(), r.width(), 30),
                                   QStringLiteral("Wellbeing follow-up"), sized(font, 22, true));
                          for (int i = 0; i < lines.size(); ++i)
                              drawText(p, QRectF(r.left(), r.top() + 30 + 17 * i, r.width(), 17),
                                       lines[i], sized(font, 12));
                      }});
    QStringList heading;
    for (const Column& c : kColumns) heading << QString::fromLatin1(c.title);
    blocks.push_back(rowBlock(heading, true, font));
    for (const wc::StudentChange& s : request.students) {
        // Without a previous sitting there is nothing to compare, so both the previous score and
        // the change show a dash.
        blocks.push_back(
            rowBlock({s.name.isEmpty() ? QStringLiteral("(no name)") : s.name,
                      year_group::title(s.yearGroup.value_or(QString())),
                      s.previous ? scoreOn(*s.previous) : kNone, scoreOn(s.latest),
                      s.previous ? wc::changeText(s) : kNone, wc::reasonText(s, request.criteria)},
                     false, font));
    }
    return blocks;
}

QByteArray make(const std::vector<store::Value>& values, const Request& request,
                Progress& progress) {
    // Kept in a local while the reports are built, because the spans in `rows` are views and own
    // nothing.
    const student_rows::StudentRows all = student_rows::rowsByStudent(values);
    const auto rows = rowsOfListed(all, request.students);
    std::vector<std::vector<Block>> parts;
    parts.reserve(request.students.size() + 1);
    parts.push_back(coverBlocks(request));
    for (std::size_t i = 0; i < request.students.size(); ++i) {
        if (progress.cancelled.load()) return {};
        parts.push_back(student_report::blocks(
            student_report::build(rows[i], request.students[i].student, request.madeOn),
            request.font));
        progress.done.fetch_add(1);
    }
    const int built = static_cast<int>(request.students.size());
    QByteArray bytes = report_pages::pdfOfParts(
        QStringLiteral("Wellbeing follow-up"), parts, request.font, [&](std::size_t part) {
            if (progress.cancelled.load()) return false;
            // Set rather than added to, counting on from the end of the building: with 2 students,
            // part index 2 stores 2 + 2 * 9 = 20.
            progress.done.store(built + static_cast<int>(part) * kPaintSteps);
            return true;
        });
    // Only a finished pack fills the bar; empty bytes leave it where it stopped.
    if (!bytes.isEmpty()) progress.done.store(steps(request));
    return bytes;
}

}  // namespace follow_up_pack
