#pragma once
// What the printed reports share: A4 portrait pages laid out in logical pixels (96 per
// inch), blocks that flow down a page and start the next one when they do not fit, the
// confidentiality footer with the page number, PDF bytes, and saving a report into
// Downloads with the path and "Open folder" in the message. Painting touches no widget.

#include <QByteArray>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <span>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace report_pages {

inline constexpr double kPageWidth = 794;
inline constexpr double kPageHeight = 1123;
inline constexpr double kMargin = 40;
inline constexpr double kGap = 12;
inline constexpr double kContentWidth = kPageWidth - 2 * kMargin;
inline constexpr double kSectionTitleHeight = 22;

// A part of a page: its height and how it paints itself into its rectangle.
struct Block {
    double height;
    std::function<void(QPainter&, const QRectF&)> paint;
};

// `base` at a pixel size of the page (the painter is scaled to the device).
QFont sized(const QFont& base, int px, bool bold = false);
// Black text in `r`, cut with an ellipsis when too long.
void drawText(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// A section heading ("Emotional Wellbeing") at the top of `r`, kSectionTitleHeight high.
void drawSectionTitle(QPainter& p, const QRectF& r, const QString& text, const QFont& font);

// Paints the blocks on A4 portrait pages of `device`, each page with the footer
// "Confidential: student wellbeing data" and "Page n of m"; returns the page count.
int paint(QPagedPaintDevice& device, const std::vector<Block>& blocks, const QFont& font);

// As above for several documents in one: each part starts on a new page, and the pages are
// numbered over the whole. `starting`, when set, is called before a part's pages are
// painted; painting ends there, with what was painted so far, when it returns false.
// Returns the page count of the whole.
using PartStarting = std::function<bool(std::size_t part)>;
int paintParts(QPagedPaintDevice& device, std::span<const std::vector<Block>> parts,
               const QFont& font, const PartStarting& starting = {});

// The blocks as a PDF document titled `title`.
QByteArray pdf(const QString& title, const std::vector<Block>& blocks, const QFont& font);
// The parts as one PDF document (as paintParts); empty once `starting` returned false.
QByteArray pdfOfParts(const QString& title, std::span<const std::vector<Block>> parts,
                      const QFont& font, const PartStarting& starting = {});

// Saves the PDF as <baseName>.pdf into Downloads (off the UI thread where the saver
// allows it) and reports on `context`: `savedText` with the path and
// "Open folder", or "Could not save the report: " + the error. UI thread.
void save(const QPointer<QWidget>& context, const QString& baseName, QByteArray bytes,
          const QString& savedText = QStringLiteral("Saved the report as PDF."));
// The failure message of a report that could not be made or saved.
QString saveFailedText(const QString& error);

}  // namespace report_pages
