/*
 * Rewrites a finished PDF in memory with qpdf, setting the first page's exact size and, on
 * request, a subject and a print-scaling preference. WithMarks gives Rewritten one callback;
 * Rewritten parses the bytes, lets the callback change the document, then serialises it once for
 * all the marks. A std::exception thrown on the way, by qpdf or by a mark, leaves as an
 * OutputFailure carrying its text.
 */
#include "PdfMarks.h"

#include "OutputFailure.h"

// Only std::shared_ptr is used with qpdf here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace galbures {

namespace {

const char *const kCannotMarkPdf = "Impossible de finaliser le fichier PDF\u00a0: ";

// Reads the PDF, lets `mark` change it, and writes it out again.
QByteArray Rewritten(const QByteArray &pdf, const std::function<void(QPDF &)> &mark)
{
    try {
        QPDF document;
        // qpdf reads from these bytes without copying them, so pdf must outlive document.
        document.processMemoryFile("galbures.pdf", pdf.constData(),
                                   static_cast<size_t>(pdf.size()));
        mark(document);

        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> output = writer.getBufferSharedPointer();
        // A deep copy, as the buffer's bytes go when output does.
        return QByteArray(reinterpret_cast<const char *>(output->getBuffer()),
                          static_cast<qsizetype>(output->getSize()));
    } catch (const std::exception &error) {
        throw OutputFailure(std::string(kCannotMarkPdf) + error.what());
    }
}

// Puts a new dictionary in place of any viewer preferences the catalog already had.
void MarkPrintScalingNone(QPDF &document)
{
    QPDFObjectHandle preferences = QPDFObjectHandle::newDictionary();
    preferences.replaceKey("/PrintScaling", QPDFObjectHandle::newName("/None"));
    document.getRoot().replaceKey("/ViewerPreferences", preferences);
}

void MarkPageSize(QPDF &document, const QSizeF &points)
{
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    if (pages.empty())
        throw std::runtime_error("no page");
    QPDFPageObjectHelper &page = pages.front();
    const QPDFObjectHandle::Rectangle box =
        page.getObjectHandle().getKey("/MediaBox").getArrayAsRectangle();
    // Qt's page flips y about its own, rounded, height: the drawing
    // moves up by what the paper is taller.
    const double shift = points.height() - (box.ury - box.lly);
    // A box 842 high on paper 841.89 gives a shift of -0.11: the drawing goes down with the top
    // edge. Fixed notation, since PDF numbers take no exponent.
    const std::string move =
        "q 1 0 0 1 0 " + QByteArray::number(shift, 'f', 6).toStdString() + " cm\n";
    page.addPageContents(QPDFObjectHandle::newStream(&document, move), true);
    // Balances the q put in front; the newline keeps Q apart from the page's last operator.
    page.addPageContents(QPDFObjectHandle::newStream(&document, "\nQ\n"), false);
    page.getObjectHandle().replaceKey(
        "/MediaBox", QPDFObjectHandle::newFromRectangle(
                         QPDFObjectHandle::Rectangle(0, 0, points.width(), points.height())));
}

void MarkSubject(QPDF &document, const QString &subject)
{
    QPDFObjectHandle trailer = document.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
        // The trailer must refer to this dictionary indirectly. One already there is kept, with
        // its other entries.
        info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(subject.toStdString()));
}

} // namespace

QByteArray WithMarks(const QByteArray &pdf, const PdfMarks &marks)
{
    return Rewritten(pdf, [&marks](QPDF &document) {
        MarkPageSize(document, marks.pageSize);
        if (marks.subject)
            MarkSubject(document, *marks.subject);
        if (marks.printScalingNone)
            MarkPrintScalingNone(document);
    });
}

} // namespace galbures
