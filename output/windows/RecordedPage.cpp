/*
 * Keeps drawing calls as a list of steps in call order and repeats them later on another surface.
 * Text is measured at once, through a surface over an idle painter. Steps found to miss the page
 * are dropped on arrival, so playing tests nothing.
 */
#include "RecordedPage.h"

#include <algorithm>

namespace galbures {

// m_idle is declared before m_measures, so the painter exists when the measuring surface is built
// on it.
RecordedPage::RecordedPage(int dotsPerInch, const QRect &page)
    : m_page(page)
    , m_measures(m_idle, dotsPerInch, page)
{ }

std::int32_t RecordedPage::textHeight(const std::string &text)
{
    return m_measures.textHeight(text);
}

std::int32_t RecordedPage::textWidth(const std::string &text) { return m_measures.textWidth(text); }

void RecordedPage::textOut(std::int32_t x, std::int32_t y, const std::string &text)
{
    // Summed in 64 bits so that a large y cannot overflow. With page rows 0 to 99, text 12 high is
    // kept for y from -11 to 99, whatever its x.
    const std::int64_t bottom = std::int64_t(y) + textHeight(text);
    if (bottom <= m_page.top() || y > m_page.bottom())
        return;
    m_steps.push_back({Step::Kind::Text, {x, y}, text});
}

bool RecordedPage::reachesPage(std::int64_t left, std::int64_t top, std::int64_t right,
                               std::int64_t bottom) const
{
    const QRect page = m_page.adjusted(-kPenReach, -kPenReach, kPenReach, kPenReach);
    return right >= page.left() && left <= page.right() && bottom >= page.top() &&
           top <= page.bottom();
}

void RecordedPage::arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4)
{
    // An ellipse whose box misses the page cannot show on it.
    if (!reachesPage(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)))
        return;
    m_steps.push_back({Step::Kind::Arc, {x1, y1, x2, y2, x3, y3, x4, y4}, {}});
}

void RecordedPage::line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    // Only the bounding box is tested: a slanted line passing just outside a corner may be kept.
    if (!reachesPage(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)))
        return;
    m_steps.push_back({Step::Kind::Line, {x1, y1, x2, y2}, {}});
}

void RecordedPage::playOn(DrawingSurface &surface) const
{
    for (const Step &s : m_steps) {
        switch (s.kind) {
        case Step::Kind::Text:
            surface.textOut(s.at[0], s.at[1], s.text);
            break;
        case Step::Kind::Arc:
            surface.arc(s.at[0], s.at[1], s.at[2], s.at[3], s.at[4], s.at[5], s.at[6], s.at[7]);
            break;
        case Step::Kind::Line:
            surface.line(s.at[0], s.at[1], s.at[2], s.at[3]);
            break;
        }
    }
}

} // namespace galbures
