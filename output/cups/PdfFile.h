#pragma once

#include "PageOutput.h"

#include <QBuffer>
#include <QSaveFile>
#include <QString>

namespace galbures {

// A PDF file chosen as the destination. The page is drawn into memory and
// written beside the chosen file, which it replaces only once complete, so
// a failed print never destroys an existing file.
class PdfFile final : public PageOutput {
public:
    // Throws SheetFailure when the file cannot be written there.
    explicit PdfFile(const QString &path);

    QIODevice &device() override { return m_pdf; }
    int deliver() override;
    void discard() override;

private:
    [[noreturn]] void failWriting(int errnum);

    QString m_path;
    QSaveFile m_file;
    QBuffer m_pdf;
};

} // namespace galbures
