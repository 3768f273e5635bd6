#pragma once

#include "PageOutput.h"

#include <QString>
#include <QTemporaryFile>

namespace galbures {

// A PDF file chosen as the destination. The finished page is written to a
// new file beside the chosen one, which it replaces only once
// complete, so a failed print never destroys an existing file. Nothing is
// written through a symbolic link: a link found in the file's place is
// refused, and one that appears there later is replaced itself, its target
// left as it is.
class PdfFile final : public PageOutput {
public:
    // Throws OutputFailure when the file cannot be written there.
    explicit PdfFile(const QString &path);

    int deliver(const QByteArray &pdf) override;
    void discard() override;

private:
    [[noreturn]] void failWriting(int errnum);

    QString m_path;
    QTemporaryFile m_copy;
};

} // namespace galbures
