#include "ui/print_dialog.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace ui {

std::unique_ptr<QPagedPaintDevice> SystemPrinterChooser::choosePrinter(
    QWidget* parent, const QString& documentName) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(QStringLiteral("Print Report"));
    // Printed to a file, the report goes where saved reports go: the dialog suggests a file
    // in the working folder, so that is the Downloads folder while it is open.
    const QString before = QDir::currentPath();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const bool moved =
        !downloads.isEmpty() && QDir(downloads).exists() && QDir::setCurrent(downloads);
    const int answer = dialog.exec();
    if (moved) QDir::setCurrent(before);
    if (answer != QDialog::Accepted) return nullptr;
    return printer;
}

namespace {
PrinterChooser* g_chooser = nullptr;
}

PrinterChooser& printerChooser() {
    static SystemPrinterChooser system;
    return g_chooser ? *g_chooser : system;
}

void setPrinterChooser(PrinterChooser* chooser) { g_chooser = chooser; }

}  // namespace ui
