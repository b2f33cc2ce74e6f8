#pragma once
// The emotional wellbeing statistics: per year group a pie of the BEES bands of its male
// and of its female students, the list of low-band students (LowBeesStudentsDialog) and
// the CSV exports of both. Reads the averagedDataName box once, when the screen is
// created.

#include <memory>

#include "charts/emo_wellbeing_stats_data.h"
#include "ui/page.h"

class QDialog;

class EmoWellbeingStats : public ui::Page {
    Q_OBJECT
public:
    explicit EmoWellbeingStats(QWidget* parent = nullptr);

    const emo_stats::EmoStats& stats() const { return m_stats; }
    // The low-band dialog while it is open (object name "lowBeesDialog"), else null.
    QDialog* lowBeesDialog() const;
    // Opens the low-band list as soon as the statistics have loaded (at once when they
    // have): the way here from the other follow-up list.
    void showLowBeesStudentsWhenLoaded();

private:
    void loadData();
    void applyStats(emo_stats::EmoStats stats);
    QWidget* buildStats();
    // A pie titled with the sex and its number of students, its band counts under it.
    QWidget* buildPieChart(const QString& year, const QString& sex, const emo_stats::Bands& counts);
    void showLowBeesStudents();
    void exportDataToCsv();
    void exportLowBeesStudentsToCsv();
    using CsvBuilder = std::string (*)(const emo_stats::EmoStats&);
    // Builds the text (one row per student: small) and saves it on the UI thread; the
    // message shows only while this screen is still shown.
    void exportCsv(CsvBuilder build, const char* fileName, const QString& doneMessage);

    // A year group's heading and its three pies, side by side.
    QWidget* buildYearGroup(const emo_stats::YearGroupCounts& y, bool picture);
    // The headings and pies for a saved or copied picture, laid out off screen in as many
    // columns of year groups as keep the page no taller than about twice its width (a
    // slide, a printed page), whatever the window's width.
    QWidget* buildPicture();

    emo_stats::EmoStats m_stats;
    // The legend, headings and pies on the screen.
    QWidget* m_statsContent = nullptr;
    std::unique_ptr<QWidget> m_picture;  // the last picture's layout, never shown
    bool m_loaded = false;
    bool m_showLowBeesOnLoad = false;
};
