/*
 * Answers paper and resolution questions from facts already read from a queue, without asking the
 * spooler again; a default index outside its list, -1 included, gives a fixed fallback.
 */
#include "QueueFacts.h"

#include "PrintResolution.h"

#include <cmath>

namespace galbures {

std::optional<QueuePaper> QueueFacts::paperFor(const QPageSize &size) const
{
    // Compares the nominal sizes, not sizeMm; the first paper in list order with both sides within
    // the tolerance wins.
    const QSizeF wanted = size.size(QPageSize::Millimeter);
    for (const QueuePaper &paper : papers) {
        const QSizeF own = paper.size.size(QPageSize::Millimeter);
        if (std::abs(own.width() - wanted.width()) <= kSamePaperMm &&
            std::abs(own.height() - wanted.height()) <= kSamePaperMm)
            return paper;
    }
    // These bounds are inclusive, without tolerance or turning: a maximum of 200 x 300 mm refuses
    // a 300 x 200 sheet.
    if (!customMaximum.isEmpty() && wanted.width() >= customMinimum.width() &&
        wanted.height() >= customMinimum.height() && wanted.width() <= customMaximum.width() &&
        wanted.height() <= customMaximum.height())
        return QueuePaper{size.key(), size, customMargins};
    return std::nullopt;
}

QPageLayout QueueFacts::defaultLayout() const
{
    if (defaultPaper < 0 || defaultPaper >= static_cast<int>(papers.size()))
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    const QueuePaper &paper = papers[static_cast<std::size_t>(defaultPaper)];
    return QPageLayout(paper.size, QPageLayout::Portrait, paper.margins, QPageLayout::Millimeter);
}

int QueueFacts::defaultVerticalResolution() const
{
    if (defaultResolution < 0 || defaultResolution >= static_cast<int>(resolutions.size()))
        return kUnstatedResolution;
    const QueueResolution &preferred = resolutions[static_cast<std::size_t>(defaultResolution)];
    // The check receives both directions, though only the vertical is returned: 600 x 300 gives
    // 300 if usable.
    return UsableResolution(preferred) ? preferred.vertical : kUnstatedResolution;
}

} // namespace galbures
