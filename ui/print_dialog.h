#pragma once
// A seam for the system's print dialog, as file_dialogs.h has for the file dialogs: tests
// install a printer that writes to a file, so that no modal dialog ever opens.

#include <QString>
#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace ui {

class PrinterChooser {
public:
    virtual ~PrinterChooser() = default;
    // Asks where to print `documentName` (A4 portrait by default) and returns the device to
    // paint its pages on: a page per QPagedPaintDevice::newPage(), sent when the painter
    // ends and the device is destroyed. Null when the user cancels. UI thread only.
    virtual std::unique_ptr<QPagedPaintDevice> choosePrinter(QWidget* parent,
                                                             const QString& documentName) = 0;
};

// The system's print dialog over the system's printers.
class SystemPrinterChooser : public PrinterChooser {
public:
    std::unique_ptr<QPagedPaintDevice> choosePrinter(QWidget* parent,
                                                     const QString& documentName) override;
};

// The current implementation: the system's by default. Tests install a double; nullptr
// restores the system's. The caller keeps ownership of what it installs.
PrinterChooser& printerChooser();
void setPrinterChooser(PrinterChooser* chooser);

}  // namespace ui
