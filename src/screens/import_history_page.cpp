#include "screens/import_history_page.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "datasets/survey_deletion.h"
#include "operations/app_store.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "ui/column.h"
#include "ui/dialogs.h"

namespace {

QString number(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString rowsText(qint64 n, const char* one, const char* many) {
    return number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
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
    return QStringLiteral("Delete the %1 that the import of %2 (%3) stored? This cannot be undone.")
        .arg(rowsText(stillStored, "answer", "answers"), timeText(r.time),
             r.files.join(QStringLiteral(", ")));
}

void ImportHistoryPage::reload() {
    namespace col = ui::column;
    col::Column c = col::makeColumn();
    try {
        m_records = ImportHistory::load();
    } catch (const std::exception& e) {
        m_records.clear();
        setError(ops::errorText(e));
        return;
    }
    setError({});
    if (m_records.empty()) {
        auto* none = new QLabel(QStringLiteral("No import has stored rows yet."));
        none->setObjectName(QStringLiteral("EmptyText"));
        none->setAlignment(Qt::AlignCenter);
        c.layout->addWidget(none);
    }
    for (const ImportRecord& r : m_records) {
        QVBoxLayout* group = col::addGroup(c.layout);
        auto* when = new QLabel(timeText(r.time));
        when->setObjectName(QStringLiteral("ImportTime"));
        group->addWidget(when);
        auto* files = new QLabel(r.files.join(QStringLiteral(", ")));
        files->setObjectName(QStringLiteral("ImportFiles"));
        files->setWordWrap(true);
        files->setTextFormat(Qt::PlainText);
        group->addWidget(files);
        auto* rows = new QLabel(rowsText(r.rows, "row stored", "rows stored"));
        rows->setObjectName(QStringLiteral("ImportRows"));
        group->addWidget(rows);
        QPushButton* remove =
            col::addButton(group, QStringLiteral("Remove This Import's Rows\u2026"),
                           ui::theme::ButtonKind::Danger);
        remove->setObjectName(QStringLiteral("RemoveImport"));
        connect(remove, &QPushButton::clicked, this, [this, r] { removeImport(r); });
    }
    setBody(c.widget);
}

void ImportHistoryPage::removeImport(const ImportRecord& r) {
    // How many of its rows are still stored (others may have gone with a student or a
    // date since); asked without waiting, else the count it stored is said.
    qint64 still = r.rows;
    ops::runner().tryWithStore([&](store::Store& s) {
        if (!s.isBoxOpen(boxes::kSurveyResponses)) return;
        const store::Box& box = s.box(boxes::kSurveyResponses, surveyResponseType());
        still = 0;
        for (const KeyRange& k : r.keys)
            for (std::uint64_t key = k.first; key <= k.last; ++key)
                still += box.containsKey(store::Key::integer(static_cast<std::int64_t>(key)));
    });
    const ui::Confirmation question{QStringLiteral("Remove this import's rows?"),
                                    removalQuestion(r, still), QStringLiteral("Delete")};
    QPointer<ImportHistoryPage> self(this);
    if (!ui::dialogs().confirm(this, question) || !self) return;
    RowSelection rows;
    rows.keys = r.keys;
    DamagedCopyRule damaged;
    damaged.byNamesOfDeletedRows = true;
    damaged.since = r.time;
    const QString id = r.id;
    startSurveyDeletion(
        this, std::move(rows), std::move(damaged),
        [when = timeText(r.time)](const DeletionOutcome& o) {
            return QStringLiteral("Deleted %1 of the import of %2.")
                .arg(rowsText(o.rows, "answer", "answers"), when);
        },
        [self](const QString& text, const DeletionOutcome&) {
            if (text.isEmpty() || !self) return;
            self->reload();
            report(QPointer<QWidget>(self.data()), text);
        },
        [id] { ImportHistory::remove(id); });
}
