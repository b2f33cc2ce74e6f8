/*
 * Lets the user pick a day and delete the answers dated before it. deleteSurveyDataBefore opens
 * the dialog at once and starts reading the answers; the index built from them reaches setIndex,
 * which turns the date field on. From then on a change of date runs updateSummary, which asks the
 * index what lies before the day and brings both texts, the kept summary and the delete button
 * into line with it. Accepting the dialog deletes nothing by itself: it leads to a second
 * question, and only a yes there starts the deletion.
 */
#include "screens/delete_before_date_dialog.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "ui/dialogs.h"
#include "ui/theme.h"

DeleteBeforeDateDialog::DeleteBeforeDateDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DeleteBeforeDateDialog"));
    setWindowTitle(QStringLiteral("Delete Survey Data Before"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Delete Survey Data Before"));
    title->setObjectName(QStringLiteral("DialogTitle"));
    layout->addWidget(title);
    // Grows with its texts: a summary that wraps to more lines is never cut off.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_days =
        new QLabel(QStringLiteral("Answers dated before this day are deleted, each by the "
                                  "date the charts show for it."));
    m_days->setObjectName(QStringLiteral("DaysCovered"));
    m_days->setWordWrap(true);
    m_days->setMinimumWidth(380);
    layout->addWidget(m_days);
    m_date = new QDateEdit;
    m_date->setObjectName(QStringLiteral("BeforeDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    m_date->setAccessibleName(QStringLiteral("Delete answers before"));
    auto* dateRow = new QHBoxLayout;
    auto* dateLabel = new QLabel(QStringLiteral("&Before:"));
    dateLabel->setBuddy(m_date);
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(m_date, 1);
    layout->addLayout(dateRow);
    m_text = new QLabel(QStringLiteral("Counting the stored answers\u2026"));
    m_text->setObjectName(QStringLiteral("DialogText"));
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(380);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_text);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel =
        ui::theme::makeButton(QStringLiteral("Cancel"), ui::theme::ButtonKind::Text);
    m_delete =
        ui::theme::makeButton(QStringLiteral("Delete\u2026"), ui::theme::ButtonKind::DialogDanger);
    m_delete->setObjectName(QStringLiteral("DeleteBeforeDate"));
    // With auto-default off, keyboard focus on this button does not make it the one that Enter
    // presses; Cancel keeps that role.
    m_delete->setAutoDefault(false);
    cancel->setDefault(true);
    // Both stay off until setIndex has answers to work with. When the read fails or the store is
    // empty they are never turned on, so the dialog can only be closed.
    m_delete->setEnabled(false);
    m_date->setEnabled(false);
    actions->addWidget(cancel);
    actions->addWidget(m_delete);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_date, &QDateEdit::dateChanged, this, [this] { updateSummary(); });
}

void DeleteBeforeDateDialog::setIndex(DateDeletionIndex index) {
    m_index = std::move(index);
    if (m_index->totalAnswers() == 0) {
        m_text->setText(QStringLiteral("No survey data is stored."));
        return;
    }
    // Any day may be typed: a range as narrow as the data's days turns a day typed digit by
    // digit into another (its first digit alone lies outside it). A day outside the data's
    // deletes nothing or everything, as the summary says.
    m_date->setDateRange(QDate(1900, 1, 1), QDate(9999, 12, 31));
    m_date->setEnabled(true);
    // Nothing is chosen for the user: the first day deletes nothing.
    m_date->setDate(m_index->firstDay());
    // Called directly as well, because dateChanged is silent when the field already holds the
    // first day, and the counting text would then stay.
    updateSummary();
    m_date->setFocus();
}

// Changes the text alone. As m_index is still empty after a failed read, the date field and the
// delete button stay off as the constructor left them.
void DeleteBeforeDateDialog::setError(const QString& text) {
    m_text->setText(QStringLiteral("Error: ") + text);
}

QDate DeleteBeforeDateDialog::date() const { return m_date->date(); }

void DeleteBeforeDateDialog::setDate(const QDate& day) { m_date->setDate(day); }

// Keeps the texts, m_summary and the button on the same day. deleteSurveyDataBefore builds its
// question from m_summary but deletes by date(), so the two must not drift apart.
void DeleteBeforeDateDialog::updateSummary() {
    if (!m_index) return;
    m_summary = m_index->before(date());
    m_days->setText(daysCoveredText(date()));
    m_text->setText(dateDeletionText(m_summary, date()));
    m_delete->setEnabled(m_summary.answers > 0);
}

void deleteSurveyDataBefore(QWidget* page) {
    auto* dialog = new DeleteBeforeDateDialog(page);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, which may happen while the answers are still being
    // read; the pointer is then null and the late result is dropped.
    QPointer<DeleteBeforeDateDialog> target(dialog);
    ops::runner().read<std::shared_ptr<DateDeletionIndex>>(
        dialog, boxes::kSurveyResponses, surveyResponseType(),
        [](const std::vector<store::Value>& values) {
            return std::make_shared<DateDeletionIndex>(DateDeletionIndex::fromValues(values));
        },
        [target](std::shared_ptr<DateDeletionIndex> index) {
            if (target) target->setIndex(std::move(*index));
        },
        [target](const QString& error) {
            if (target) target->setError(error);
        });
    QPointer<QWidget> screen(page);
    QObject::connect(dialog, &QDialog::accepted, page, [screen, target] {
        if (!screen || !target) return;
        // Day and summary are copied before the question is asked: the dialog is closing and may
        // be gone by the time the user answers.
        const QDate day = target->date();
        const DateDeletionSummary s = target->summary();
        QString what = dateDeletionText(s, day);
        // chop(1) takes the last character whatever it is, so dateDeletionText has to go on ending
        // in a single full stop.
        what.chop(1);  // its full stop: the question ends in a question mark
        const ui::Confirmation question{
            QStringLiteral("Delete survey data?"),
            QStringLiteral("Delete %1? This cannot be undone.").arg(what) + damagedCopiesNote(),
            QStringLiteral("Delete")};
        // The page is checked again after the question, since it may have been closed while that
        // was open.
        if (!ui::dialogs().confirm(screen, question) || !screen) return;
        startSurveyDeletion(screen, rowsAnsweredBefore(day), [day](const DeletionOutcome& o) {
            return dateDeletedText(o.rows, day);
        });
    });
    dialog->open();
}
