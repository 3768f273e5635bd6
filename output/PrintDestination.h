#pragma once

#include <QPageLayout>
#include <QString>

#include <optional>

namespace galbures {

// Where pages go: a printer's queue, or a PDF file written at true size.
struct PrintDestination {
    enum class Kind { DefaultQueue, Queue, PdfFile };
    Kind kind = Kind::DefaultQueue;
    QString name;                      // queue name, or the PDF file's path
    std::optional<QPageLayout> layout; // chosen paper; none: the queue's default
    std::optional<int> resolution;     // chosen vertical dots per inch; none: the queue's default
    // With a chosen resolution, its horizontal dots per inch when the choice
    // named them; none: the queue's square entry of that vertical one.
    std::optional<int> horizontalResolution;
    QString source; // chosen media source; empty: the queue's default
};

} // namespace galbures
