#pragma once
// The survey import driven through the picker seam into a temporary store, with the
// stored records, the message bars and the "Import failed" log lines to check.

#include <gtest/gtest.h>

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <span>
#include <stdexcept>

#include "dataset_test_support.h"
#include "datasets/raw_data.h"
#include "record/value_text.h"
#include "support/patience.h"
#include "support/wait_for.h"

namespace import_test {

inline QList<ui::PickedFile> fixtureFiles(const QStringList& names) {
    QList<ui::PickedFile> files;
    for (const QString& name : names) {
        QFile f(QStringLiteral(KORVELA_FIXTURES "/import/") + name);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture");
        files.append({name, f.readAll()});
    }
    return files;
}

// The debug log lines of failed rows.
inline QMutex g_logMutex;
inline QStringList g_log;
inline void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) {
    QMutexLocker lock(&g_logMutex);
    if (msg.startsWith(QLatin1String("Import failed"))) g_log << msg;
}

// Each text is refused by the response-time reader with "Invalid date format: " + the text.
inline void expectInvalidDates(std::span<const char* const> texts) {
    for (const char* text : texts) {
        try {
            rawdata::parseResponseTime(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid date format: ") + text);
        }
    }
}

inline QString opt(OptionalText s) { return s ? *s : QStringLiteral("null"); }

// A record as one line: the eleven fields, and the instant in UTC after "@".
inline QString summary(const SurveyResponse& r) {
    const store::DateTime utc{r.responseTime().microsSinceEpoch, true};
    return QStringList{r.questionId(),
                       r.answer(),
                       opt(r.school()),
                       opt(r.yearGroup()),
                       opt(r.firstName()),
                       opt(r.middleName()),
                       opt(r.lastName()),
                       opt(r.sex()),
                       r.beesScore() ? QString::number(*r.beesScore()) : QStringLiteral("null"),
                       QString::fromStdString(valuetext::isoDateTime(r.responseTime())) +
                           QStringLiteral(" @") +
                           QString::fromStdString(valuetext::isoDateTime(utc)),
                       r.responseTimeType()}
        .join(QLatin1Char('|'));
}

class ImportTest : public dataset_test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        g_log.clear();
        m_previousHandler = qInstallMessageHandler(captureLog);
    }
    void TearDown() override {
        qInstallMessageHandler(m_previousHandler);
        StoreTest::TearDown();
    }

    // Runs one import to its end.
    void runImport() {
        bool finished = false;
        importData(m_page, [&finished](qint64) { finished = true; });
        waitFor([&] { return finished; });
        ASSERT_TRUE(finished);
    }

    QStringList stored() const {
        QStringList out;
        for (const store::Value& v : surveyBox().values())
            out << summary(*v.ifRecord<SurveyResponse>());
        return out;
    }
    static QStringList log() {
        QMutexLocker lock(&g_logMutex);
        return g_log;
    }

    // Hands the import the files it is given, or cancels, or fails like a broken dialog.
    testsupport::Installed<testsupport::FakeFilePicker> m_picker;
    QtMessageHandler m_previousHandler = nullptr;
};

}  // namespace import_test
