/*
 * Parses a finished PDF in memory with qpdf, sets one entry of its information dictionary and
 * serialises the whole document into new bytes.
 */
#include "PdfSubject.h"

#include "SheetFailure.h"

// Only std::shared_ptr is used with qpdf here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <stdexcept>

namespace galbures {

namespace {
const char *const kCannotMarkPdf = "Impossible de finaliser le fichier PDF : ";
}

QByteArray WithSubject(const QByteArray &pdf, const QString &subject)
{
    try {
        QPDF document;
        // The name only labels qpdf's error messages; no file is opened.
        document.processMemoryFile("galbures.pdf", pdf.constData(),
                                   static_cast<size_t>(pdf.size()));
        QPDFObjectHandle trailer = document.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing key reads as a null object, so a PDF without /Info gets a new dictionary here;
        // an existing one keeps its other entries.
        if (!info.isDictionary()) {
            info = document.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(subject.toStdString()));

        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> output = writer.getBufferSharedPointer();
        // Copies the bytes, since `output` releases its buffer on return.
        return QByteArray(reinterpret_cast<const char *>(output->getBuffer()),
                          static_cast<qsizetype>(output->getSize()));
    } catch (const std::exception &error) {
        // Catches std::bad_alloc too, so RunGuarded reports it with this prefix.
        throw SheetFailure(std::string(kCannotMarkPdf) + error.what());
    }
}

} // namespace galbures
