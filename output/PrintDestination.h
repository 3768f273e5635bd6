#pragma once

#include <QPageLayout>
#include <QString>

#include <optional>

namespace galbures {

// Where pages go: a CUPS queue, or a PDF file written at true size.
struct PrintDestination {
    enum class Kind { DefaultQueue, Queue, PdfFile };
    Kind kind = Kind::DefaultQueue;
    QString name;                       // queue name, or the PDF file's path
    std::optional<QPageLayout> layout; // chosen paper; none: the queue's default
    std::optional<int> resolution;      // chosen vertical dots per inch; none: the queue's default
    QString source;                     // chosen media source; empty: the queue's default
};

} // namespace galbures
