#include "PdfFileDestination.h"

#include "PdfMarks.h"
#include "PrinterFailure.h"

#include <QDir>

namespace galbures {

PdfFileDestination::PdfFileDestination(const QString &path) : m_path(path), m_file(path)
{
    // Unbuffered: a buffered QSaveFile that cannot write its last bytes (a
    // full disk) still commits, and an empty file replaces the old one.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failWriting();
    m_pdf.open(QIODevice::ReadWrite);
}

int PdfFileDestination::deliver()
{
    const QByteArray pdf = WithPrintScalingNone(m_pdf.data());
    if (m_file.write(pdf) != pdf.size() || !m_file.commit())
        failWriting();
    return 0;
}

void PdfFileDestination::discard() { m_file.cancelWriting(); }

void PdfFileDestination::failWriting()
{
    Fail(kCannotWriteFile, QDir::toNativeSeparators(m_path), m_file.errorString());
}

} // namespace galbures
