#pragma once
// Shared by the student picker and per-student chart tests: answer rows with exact times,
// waiting for a screen's background load, and capturing the debug log.

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <optional>

#include "operations/app_store.h"
#include "record/survey_response.h"
#include "support/wait_for.h"

namespace student_test {

struct Row {
    QString first = QStringLiteral("Ann");
    std::optional<QString> middle{};
    QString last = QStringLiteral("Lee");
    QString question = QStringLiteral("10");
    QString answer = QStringLiteral("A lot");
    std::optional<std::int64_t> bees{};
    std::optional<QString> yearGroup = QStringLiteral("7");
    std::optional<QString> school{};
    QString time = QStringLiteral("2024-03-05T09:07:02.000Z");  // ISO; Z marks a UTC time
    bool absentNames = false;                                   // all three names absent
};

inline store::DateTime timeOf(const QString& iso) {
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return store::DateTime{t.toMSecsSinceEpoch() * 1000, t.timeSpec() == Qt::UTC};
}

inline SurveyResponsePtr makeRow(const Row& s) {
    SurveyResponseFields r;
    r.questionId = s.question;
    r.answer = s.answer;
    r.yearGroup = s.yearGroup;
    r.school = s.school;
    if (!s.absentNames) {
        r.firstName = s.first;
        r.middleName = s.middle;
        r.lastName = s.last;
    }
    r.beesScore = s.bees;
    r.responseTime = timeOf(s.time);
    r.responseTimeType = QString();
    return std::make_shared<SurveyResponse>(r);
}

inline void addRows(const std::vector<Row>& rows) {
    for (const Row& s : rows) surveyBox().add(store::RecordPtr(makeRow(s)));
}

// A UTC time `day` days and `second` seconds after 2024-01-01 09:00:00.
inline QString dayTime(int day, int second = 0, int ms = 0) {
    const QDateTime t = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC)
                            .addDays(day)
                            .addSecs(second)
                            .addMSecs(ms);
    return t.toString(Qt::ISODateWithMs);
}

// Collects the debug log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtDebugMsg && s_lines) s_lines->append(text);
            });
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines() const { return m_lines; }
    QStringList linesStartingWith(const QString& prefix) const {
        QStringList out;
        for (const QString& l : m_lines)
            if (l.startsWith(prefix)) out << l;
        return out;
    }

private:
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace student_test
