#pragma once

#include "PrintDestination.h"

#include <QPageLayout>
#include <QString>

#include <optional>
#include <utility>

namespace galbures::test {

// Printing to the PDF file at `path`, on `layout`'s paper; with none, the
// paper a PDF file gets when nothing is chosen.
inline PrintDestination PdfFilePrintDestination(const QString &path,
                                                std::optional<QPageLayout> layout = std::nullopt)
{
    PrintDestination destination;
    destination.kind = PrintDestination::Kind::PdfFile;
    destination.name = path;
    destination.layout = std::move(layout);
    return destination;
}

} // namespace galbures::test
