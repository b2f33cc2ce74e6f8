#include "ui/print_dialog.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

namespace ui {

std::unique_ptr<QPagedPaintDevice> SystemPrinterChooser::choosePrinter(
    QWidget* parent, const QString& documentName) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentName);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(QStringLiteral("Print Report"));
    if (dialog.exec() != QDialog::Accepted) return nullptr;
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
