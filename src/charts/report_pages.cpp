/*
 * Turns lists of blocks into A4 pages, on a printer or in a PDF held in memory, and hands finished
 * bytes to the file saver. Layout comes first and painting second, because the footer needs the
 * total page count before the first page is drawn. The single-document calls wrap their list as
 * one part, so page breaking lives in paintParts alone. Saving runs on a pool thread when the
 * saver supplies a write function, and the outcome is posted back to the application's thread
 * before a message is shown.
 */
#include "charts/report_pages.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <exception>

#include "operations/error_text.h"
#include "operations/file_exporter.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "ui/file_dialogs.h"

namespace report_pages {

namespace {

// Taken off the bottom of the block area: blocks end at 1123 - 40 - 28 = 1055, and the footer's
// rectangle runs from 1063 to 1083.
constexpr double kFooterHeight = 28;
const QString kPdf = QStringLiteral("pdf");
const QString kPdfType = QStringLiteral("application/pdf");

void paintFooter(QPainter& p, const QFont& font, int page, int pages) {
    const QRectF r(kMargin, kPageHeight - kMargin - kFooterHeight + 8, kContentWidth,
                   kFooterHeight - 8);
    p.setPen(QPen(Qt::black, 0.5));
    p.drawLine(r.topLeft(), r.topRight());
    const QFont small = sized(font, 10);
    drawText(p, r, QStringLiteral("Confidential: student wellbeing data"), small);
    drawText(p, r, QStringLiteral("Page %1 of %2").arg(page).arg(pages), small,
             Qt::AlignRight | Qt::AlignVCenter);
}

void reportSaved(const QPointer<QWidget>& context, const QString& savedText, const QString& path,
                 const QString& error) {
    if (error.isEmpty())
        FileExporter::reportSaved(context, savedText, path);
    else
        report(context, saveFailedText(error));
}

}  // namespace

QFont sized(const QFont& base, int px, bool bold) {
    QFont f = base;
    // Pixels rather than points, so that text grows with the scaled painter and keeps fitting the
    // fixed block heights at whatever resolution the device has.
    f.setPixelSize(px);
    f.setBold(bold);
    // No ligatures: "fi" drawn as one glyph reads back as U+FB01, and a search of the PDF
    // for "Confidential" would miss it. Latin text needs no shaping.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

void drawText(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
              Qt::Alignment align) {
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetricsF fm(font);
    p.drawText(r, align, fm.elidedText(text, Qt::ElideRight, r.width()));
}

void drawSectionTitle(QPainter& p, const QRectF& r, const QString& text, const QFont& font) {
    drawText(p, QRectF(r.left(), r.top(), r.width(), kSectionTitleHeight), text,
             sized(font, 14, true));
}

int paint(QPagedPaintDevice& device, const std::vector<Block>& blocks, const QFont& font) {
    return paintParts(device, std::span(&blocks, 1), font);
}

int paintParts(QPagedPaintDevice& device, std::span<const std::vector<Block>> parts,
               const QFont& font, const PartStarting& starting) {
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0));

    // Blocks flow down the page; one that does not fit starts the next page, and so does
    // each part.
    const double top = kMargin;
    const double bottom = kPageHeight - kMargin - kFooterHeight;
    struct Page {
        std::size_t part = 0;
        std::vector<std::pair<const Block*, double>> blocks;
    };
    std::vector<Page> pages;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        // A part without blocks still gets a page, which carries just the footer.
        pages.push_back({part, {}});
        double y = top;
        for (const Block& b : parts[part]) {
            // `y > top` keeps a block taller than the page from leaving an empty page before it.
            // With bottom at 1055, a block 398 high at y = 700 would end at 1098, so it moves to y
            // = 40 on the next page.
            if (y + b.height > bottom && y > top) {
                pages.push_back({part, {}});
                y = top;
            }
            // Points into `parts`, which must stay unchanged until painting is done.
            pages.back().blocks.emplace_back(&b, y);
            y += b.height;
        }
    }

    QPainter p(&device);
    p.setRenderHint(QPainter::Antialiasing);
    // A printer may keep a margin of its own: the page is scaled into what it can print.
    const double scale = std::min(device.width() / kPageWidth, device.height() / kPageHeight);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const bool partStarts = i == 0 || pages[i - 1].part != pages[i].part;
        // Asked before newPage(), so a refusal adds no blank page after those already painted.
        if (partStarts && starting && !starting(pages[i].part)) break;
        // The painter already stands on the first page when it begins.
        if (i > 0) device.newPage();
        // Undoes the scale after the page; without it the factors would multiply from page to
        // page.
        p.save();
        p.scale(scale, scale);
        for (const auto& [block, at] : pages[i].blocks)
            block->paint(p, QRectF(kMargin, at, kContentWidth, block->height));
        paintFooter(p, font, static_cast<int>(i) + 1, static_cast<int>(pages.size()));
        p.restore();
    }
    p.end();
    // The planned count, even when painting stopped early.
    return static_cast<int>(pages.size());
}

QByteArray pdf(const QString& title, const std::vector<Block>& blocks, const QFont& font) {
    return pdfOfParts(title, std::span(&blocks, 1), font);
}

QByteArray pdfOfParts(const QString& title, std::span<const std::vector<Block>> parts,
                      const QFont& font, const PartStarting& starting) {
    QByteArray bytes;
    // The count from paintParts does not tell a stop from a full run, so the refusal is remembered
    // here.
    bool stopped = false;
    {
        // The inner scope destroys the writer and then the buffer before `bytes` is cleared or
        // returned.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Korvela"));
        paintParts(writer, parts, font, [&](std::size_t part) {
            stopped = starting && !starting(part);
            return !stopped;
        });
    }
    if (stopped) bytes.clear();
    return bytes;
}

void save(const QPointer<QWidget>& context, const QString& baseName, QByteArray bytes,
          const QString& savedText) {
    ui::FileSaver::Write write;
    try {
        // An empty function means there is nothing to run on the pool; the save then happens here,
        // on the caller's thread.
        write = ui::fileSaver().prepareWrite(baseName, kPdf, kPdfType);
        if (!write) {
            reportSaved(context, savedText, ui::fileSaver().save(baseName, bytes, kPdf, kPdfType),
                        {});
            return;
        }
    } catch (const std::exception& e) {
        reportSaved(context, savedText, {}, ops::errorText(e));
        return;
    }
    ops::runOnPool([write = std::move(write), bytes = std::move(bytes), context, savedText] {
        QString path;
        QString error;
        try {
            path = write(bytes);
        } catch (const std::exception& e) {
            error = ops::errorText(e);
        }
        // The pool thread merely carries `context` along. Posting to the application object rather
        // than to the widget works even if the widget has been destroyed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, savedText, path, error] { reportSaved(context, savedText, path, error); },
            Qt::QueuedConnection);
    });
}

QString saveFailedText(const QString& error) {
    return QStringLiteral("Could not save the report: ") + error;
}

}  // namespace report_pages
