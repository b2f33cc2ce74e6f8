/*
 * Lists the past imports and takes back the rows of one on request. reload starts a store read
 * that loads the history and counts, for each record, the rows still present under its keys;
 * showLoaded then builds a new body from the result. removeImport asks first, hands the record's
 * key ranges to the survey deletion, and reloads the list when that reports back. m_records and
 * m_stillStored are matched by index, so they are replaced together and cleared together.
 */
#include "screens/import_history_page.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "datasets/survey_deletion.h"
#include "operations/app_store.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "ui/column.h"
#include "ui/dialogs.h"

namespace {

// Fixed to English so that the grouping does not follow the system's locale: 1234 gives "1,234".
QString number(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString rowsText(qint64 n, const char* one, const char* many) {
    return number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

// "462 rows stored", or "280 of 462 rows still stored" once some went another way.
QString storedText(qint64 stored, qint64 still) {
    // Equality is tested before zero, so a record of 0 rows reads "0 rows stored". Of 462 rows, 0
    // left gives "None of its 462 rows left".
    if (still == stored) return rowsText(stored, "row stored", "rows stored");
    if (still == 0)
        return QStringLiteral("None of its %1 left").arg(rowsText(stored, "row", "rows"));
    return QStringLiteral("%1 of %2 still stored")
        .arg(number(still), rowsText(stored, "row", "rows"));
}

}  // namespace

ImportHistoryPage::ImportHistoryPage(QWidget* parent)
    : ui::Page(QStringLiteral("Import History"), parent) {
    reload();
}

QString ImportHistoryPage::timeText(const QDateTime& utc) {
    return QLocale(QLocale::English)
        .toString(utc.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm"));
}

QString ImportHistoryPage::removalQuestion(const ImportRecord& r, qint64 stillStored) {
    // One arg call fills all three places at once, so a file name that itself contains "%1" is
    // shown as it is. With chained calls a later one would fill it in.
    return QStringLiteral("Delete the %1 that the import of %2 (%3) stored? This cannot be undone.")
        .arg(rowsText(stillStored, "answer", "answers"), timeText(r.time),
             r.files.join(QStringLiteral(", ")));
}

void ImportHistoryPage::reload() {
    setLoading(true);
    // The page may be closed before the read ends; both result handlers then find null and do
    // nothing.
    QPointer<ImportHistoryPage> self(this);
    ops::runner().readStore<Loaded>(
        this,
        [](store::Store& s) {
            Loaded loaded;
            loaded.records = ImportHistory::readOrSetAside(loaded.notice).records;
            // A box that is not open is never asked for: each count stays 0, and showLoaded turns
            // the remove buttons off.
            const store::Box* box = s.isBoxOpen(boxes::kSurveyResponses)
                                        ? &s.box(boxes::kSurveyResponses, surveyResponseType())
                                        : nullptr;
            for (const ImportRecord& r : loaded.records) {
                // An import can hold several key ranges, and its count is their sum: 200 rows
                // found in one and 80 in another give 280.
                qint64 still = 0;
                for (const KeyRange& k : r.keys)
                    if (box) still += static_cast<qint64>(box->countIntegerKeysIn(k.first, k.last));
                loaded.stillStored.push_back(still);
            }
            return loaded;
        },
        [self](Loaded loaded) {
            if (self) self->showLoaded(std::move(loaded));
        },
        [self](const QString& error) {
            if (!self) return;
            // Drops the old list along with its counts, so records() does not go on offering what
            // could not be read again.
            self->m_records.clear();
            self->m_stillStored.clear();
            self->setLoading(false);
            self->setError(error);
        });
}

void ImportHistoryPage::showLoaded(Loaded loaded) {
    namespace col = ui::column;
    setLoading(false);
    // Clears the message that an earlier failed reload may have left.
    setError({});
    m_records = std::move(loaded.records);
    m_stillStored = std::move(loaded.stillStored);
    col::Column c = col::makeColumn();
    if (!loaded.notice.isEmpty()) {
        auto* notice = new QLabel(loaded.notice);
        notice->setObjectName(QStringLiteral("HistoryNotice"));
        notice->setWordWrap(true);
        notice->setTextFormat(Qt::PlainText);
        c.layout->addWidget(notice);
    }
    if (m_records.empty()) {
        auto* none = new QLabel(QStringLiteral("No import has stored rows yet."));
        none->setObjectName(QStringLiteral("EmptyText"));
        none->setAlignment(Qt::AlignCenter);
        c.layout->addWidget(none);
    }
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const ImportRecord& r = m_records[i];
        const qint64 still = m_stillStored[i];
        QVBoxLayout* group = col::addGroup(c.layout);
        auto* when = new QLabel(timeText(r.time));
        when->setObjectName(QStringLiteral("ImportTime"));
        group->addWidget(when);
        auto* files = new QLabel(r.files.join(QStringLiteral(", ")));
        files->setObjectName(QStringLiteral("ImportFiles"));
        files->setWordWrap(true);
        files->setTextFormat(Qt::PlainText);
        group->addWidget(files);
        auto* rows = new QLabel(storedText(r.rows, still));
        rows->setObjectName(QStringLiteral("ImportRows"));
        group->addWidget(rows);
        QPushButton* remove =
            col::addButton(group, QStringLiteral("Remove This Import's Rows\u2026"),
                           ui::theme::ButtonKind::Danger);
        remove->setObjectName(QStringLiteral("RemoveImport"));
        // An import whose rows are all gone stays in the list as history, but has nothing left to
        // remove.
        remove->setEnabled(still > 0);
        // The record is captured by value because `r` refers into m_records, which the next reload
        // replaces.
        connect(remove, &QPushButton::clicked, this, [this, r, still] { removeImport(r, still); });
    }
    setBody(c.widget);
}

void ImportHistoryPage::removeImport(const ImportRecord& r, qint64 stillStored) {
    const ui::Confirmation question{QStringLiteral("Remove this import's rows?"),
                                    removalQuestion(r, stillStored) + damagedCopiesNote(),
                                    QStringLiteral("Delete")};
    QPointer<ImportHistoryPage> self(this);
    // The page can go away while the question is open, so it is checked again before anything is
    // started on it.
    if (!ui::dialogs().confirm(this, question) || !self) return;
    // Selects by key ranges alone, so neither student nor date plays a part. The ranges, the id
    // and the time text are copied out of the record because the deletion's callbacks run later.
    RowSelection rows;
    rows.keys = r.keys;
    const QString id = r.id;
    startSurveyDeletion(
        this, std::move(rows),
        [when = timeText(r.time)](const DeletionOutcome& o) {
            return QStringLiteral("Deleted %1 of the import of %2.")
                .arg(rowsText(o.rows, "answer", "answers"), when);
        },
        [self](const QString& text, const DeletionOutcome&) {
            // An empty text means there is no result to announce, and the list stays as it was.
            // Otherwise the rows are counted afresh, since this page does not adjust its numbers
            // itself.
            if (text.isEmpty() || !self) return;
            self->reload();
            report(QPointer<QWidget>(self.data()), text);
        },
        [id] {
            // The history entry is stored apart from the rows, so dropping it can fail on its own.
            // The error is reworded to tell the user what they will still see in the list.
            try {
                ImportHistory::remove(id);
            } catch (const std::exception& e) {
                // Harmless where it stays: its keys are never handed out again, so it
                // matches no rows from now on.
                throw std::runtime_error(
                    QStringLiteral("The import stays listed in Import History with no rows: %1")
                        .arg(QString::fromUtf8(e.what()))
                        .toStdString());
            }
        });
}
