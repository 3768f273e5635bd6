/*
 * Answers page set-up questions from a queue's recorded facts and corrects those facts by what its
 * driver says. ApplyDriverFacts() edits a QueueFacts in place, so it has to run before paperFor(),
 * defaultLayout() or defaultVerticalResolution() for their answers to reflect the driver. Those
 * lookups change nothing, and an index outside its list gives a fallback rather than an error.
 * Papers are matched by size in millimetres, not by key or name.
 */
#include "QueueFacts.h"

#include "PrintResolution.h"
#include "Units.h"

#include <algorithm>
#include <cmath>

namespace galbures {

QString NamedQueue(const QString &info, const QString &name)
{
    if (info.isEmpty() || info == name)
        return name;
    return QStringLiteral("%1 (%2)").arg(info, name);
}

std::optional<QueuePaper> QueueFacts::paperFor(const QPageSize &size) const
{
    const QSizeF wanted = size.size(QPageSize::Millimeter);
    for (const QueuePaper &paper : papers) {
        const QSizeF own = paper.size.size(QPageSize::Millimeter);
        // Each side is compared on its own, and the first match in list order wins, not the
        // closest. A paper of 210.06 x 296.93 is A4 (210 x 297): it is off by 0.06 and 0.07.
        if (std::abs(own.width() - wanted.width()) <= kSamePaperMm &&
            std::abs(own.height() - wanted.height()) <= kSamePaperMm)
            return paper;
    }
    // Tried only after the list, so that a listed paper keeps its own margins. The bounds are
    // inclusive, without tolerance.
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
        return kUnstatedResolution;
    const QueueResolution &preferred = resolutions[static_cast<std::size_t>(defaultResolution)];
    return UsableResolution(preferred) ? preferred.vertical : kUnstatedResolution;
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
    // None rather than kUnstatedResolution, so that a caller can tell a silent driver from a
    // stated value.
    if (!resolution || !UsableResolution(*resolution))
        return std::nullopt;
    return resolution->vertical;
}

} // namespace galbures

namespace galbures {

namespace {

// A driver's paper is the spooler's when their sizes are this close,
// millimetres: the spooler gives its sizes to the hundredth of a
// millimetre, and a driver's papers are further apart than this.
constexpr double kSameDriverPaperMm = 0.05;

} // namespace

void ApplyDriverFacts(QueueFacts &facts, const DriverFacts &driver)
{
    const auto ruledOut = [&](const QString &source) {
        return std::find(driver.uninstalledSources.begin(), driver.uninstalledSources.end(),
                         source) != driver.uninstalledSources.end();
    };
    facts.sources.erase(std::remove_if(facts.sources.begin(), facts.sources.end(), ruledOut),
                        facts.sources.end());
    // A default that was ruled out would name a source no longer in the list.
    if (ruledOut(facts.defaultSource))
        facts.defaultSource.clear();
    for (const QString &source : facts.sources) {
        const auto named = driver.sourceNames.find(source);
        if (named != driver.sourceNames.end())
            facts.sourceNames[source] = named->second;
    }

    for (QueuePaper &paper : facts.papers) {
        // The spooler's size is preferred because the tolerance below is tight: 841.68 points are
        // 296.926 mm, which matches 296.93 but not a nominal 297.
        const QSizeF spooler =
            paper.sizeMm.isEmpty() ? paper.size.size(QPageSize::Millimeter) : paper.sizeMm;
        for (const DriverPaper &own : driver.papers) {
            const QSizeF exact = own.points * kMillimetresPerPoint;
            if (std::abs(exact.width() - spooler.width()) <= kSameDriverPaperMm &&
                std::abs(exact.height() - spooler.height()) <= kSameDriverPaperMm) {
                paper.sizeMm = exact;
                paper.name = own.name;
                break;
            }
        }
    }

    // Both are needed: without the current resolution, the new list would have no default, so the
    // spooler's list and default stand.
    if (!driver.resolutions.empty() && driver.resolution) {
        facts.resolutions.clear();
        facts.defaultResolution = -1;
        for (const DriverResolution &drawn : driver.resolutions) {
            // Taken before the push, the list's size is the index this entry will get. If no entry
            // matches, the default stays -1.
            if (drawn.resolution.horizontal == driver.resolution->horizontal &&
                drawn.resolution.vertical == driver.resolution->vertical)
                facts.defaultResolution = static_cast<int>(facts.resolutions.size());
            facts.resolutions.push_back(drawn.resolution);
        }
    }
}

} // namespace galbures
