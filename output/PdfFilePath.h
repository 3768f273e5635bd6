#pragma once

#include <QString>

namespace galbures {

// The file a name typed for the PDF stands for: a leading "~" is the home
// folder ("~" alone, or followed by a separator), a relative name is taken
// from the current folder, and ".pdf" is added to a name that ends
// otherwise. A name that ends with a separator is kept a folder, so that it
// is refused rather than given a hidden ".pdf" inside it.
QString PdfFilePath(const QString &typed);

// Why the PDF cannot be written at `path` (as PdfFilePath gives it), in
// French, ready to show; empty when it can. Looks at the disk: a folder in
// the file's place, a missing folder, a folder or a file that cannot be
// written (tried by creating a file there and removing it).
QString PdfFileRefusal(const QString &path);

// The question asked before an existing file is replaced.
QString PdfReplaceQuestion(const QString &path);

} // namespace galbures
