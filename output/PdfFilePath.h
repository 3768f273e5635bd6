#pragma once

#include <QString>

namespace galbures {

// The file a name typed for the PDF stands for: a leading "~" is the home
// folder ("~" alone, or followed by a separator), a relative name is taken
// from the current folder, and ".pdf" is added to a name that ends
// otherwise. A name that ends with a separator is kept a folder, so that it
// is refused rather than given a hidden ".pdf" inside it.
QString PdfFilePath(const QString &typed);

// The file that writing at `path` really replaces: `path` itself, or,
// when it is a symbolic link, the file its chain of links ends at (which
// may not exist). The PDF is written to that file, never through a link.
QString PdfFileTarget(const QString &path);

// Why the PDF cannot be written at `path` (as PdfFilePath gives it), in
// French, ready to show; empty when it can. Looks at the disk: a link that
// leads nowhere or loops, a folder or anything but a regular file (a FIFO,
// a device) in the file's place, a missing folder, a
// folder or a file that cannot be written (tried by creating a file there
// and removing it). A link is judged by the file it leads to.
QString PdfFileRefusal(const QString &path);

// The question asked before an existing file is replaced, naming the file
// that would be replaced: for a link, the file it leads to.
QString PdfReplaceQuestion(const QString &path);

} // namespace galbures
