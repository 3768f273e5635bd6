#pragma once

#include <QByteArray>
#include <QString>

namespace galbures {

// Returns the PDF with `subject` as its document information's Subject.
// Throws SheetFailure when the document cannot be read back.
QByteArray WithSubject(const QByteArray &pdf, const QString &subject);

} // namespace galbures
