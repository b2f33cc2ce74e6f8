#pragma once
// Reading a PDF back as a reader sees it, with poppler's pdftotext, pdfinfo and pdftoppm
// (poppler-utils, from scripts/install-deps).

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

// Under wine, the Windows test program finds no PDF reader to run: poppler's tools are the
// Linux machine's. What comes before the reading (the file written, its name, the message)
// is still checked there.
#if defined(_WIN32)
#define KORVELA_SKIP_WITHOUT_PDF_READER() \
    GTEST_SKIP() << "pdftotext, pdfinfo and pdftoppm are Linux programs: no PDF reader here"
#else
#define KORVELA_SKIP_WITHOUT_PDF_READER() static_cast<void>(0)
#endif

// Runs a poppler tool; its standard output, or a test failure.
inline QString runPdfTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed (poppler-utils from scripts/install-deps): "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}
