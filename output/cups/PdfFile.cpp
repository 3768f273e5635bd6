#include "PdfFile.h"

#include "FrenchSystemError.h"
#include "PdfMarks.h"
#include "PrinterFailure.h"

#include <QDir>

#include <cerrno>

namespace galbures {

PdfFile::PdfFile(const QString &path)
    : m_path(path)
    , m_file(path)
{
    // Unbuffered: a buffered QSaveFile that cannot write its last bytes (a
    // full disk) still commits, and an empty file replaces the old one.
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failWriting(errno);
    m_pdf.open(QIODevice::ReadWrite);
}

int PdfFile::deliver()
{
    const QByteArray pdf = WithPrintScalingNone(m_pdf.data());
    errno = 0;
    if (m_file.write(pdf) != pdf.size())
        failWriting(errno);
    errno = 0;
    if (!m_file.commit())
        failWriting(errno);
    return 0;
}

void PdfFile::discard() { m_file.cancelWriting(); }

// The system's reason, read from errno just after the failed call, in
// French: Qt's own text is English.
void PdfFile::failWriting(int errnum)
{
    Fail(kCannotWriteFile, QDir::toNativeSeparators(m_path),
         FrenchFileError(m_file.error(), errnum));
}

} // namespace galbures
