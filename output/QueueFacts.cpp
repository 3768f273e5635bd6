#include "QueueFacts.h"

#include <cmath>

namespace galbures {

namespace {

// Used when the queue does not say.
constexpr int kDefaultResolution = 1200;
// Resolutions outside this range are not taken from a queue.
constexpr int kLowestResolution = 72;
constexpr int kHighestResolution = 9600;

} // namespace

std::optional<QueuePaper> QueueFacts::paperFor(const QPageSize &size) const
{
    const QSizeF wanted = size.size(QPageSize::Millimeter);
    for (const QueuePaper &paper : papers) {
        const QSizeF own = paper.size.size(QPageSize::Millimeter);
        if (std::abs(own.width() - wanted.width()) <= kSamePaperMm &&
            std::abs(own.height() - wanted.height()) <= kSamePaperMm)
            return paper;
    }
    if (!customMaximum.isEmpty() && wanted.width() >= customMinimum.width() &&
        wanted.height() >= customMinimum.height() && wanted.width() <= customMaximum.width() &&
        wanted.height() <= customMaximum.height())
        return QueuePaper{size.key(), size, customMargins, wanted};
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
        return kDefaultResolution;
    const int vertical = resolutions[static_cast<std::size_t>(defaultResolution)].vertical;
    if (vertical < kLowestResolution || vertical > kHighestResolution)
        return kDefaultResolution;
    return vertical;
}

} // namespace galbures

namespace galbures {

std::optional<QMarginsF> DriverFacts::marginsOn(const QSizeF &paperMm) const
{
    for (const auto &[paper, margins] : printableMargins)
        if (std::abs(paper.width() - paperMm.width()) <= kSamePaperMm &&
            std::abs(paper.height() - paperMm.height()) <= kSamePaperMm)
            return margins;
    return std::nullopt;
}

std::optional<int> DriverFacts::verticalResolution() const
{
    if (!resolution || resolution->vertical < kLowestResolution ||
        resolution->vertical > kHighestResolution)
        return std::nullopt;
    return resolution->vertical;
}

} // namespace galbures
