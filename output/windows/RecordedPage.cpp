#include "RecordedPage.h"

#include <algorithm>

namespace galbures {

namespace {
constexpr int kPenSlack = 2; // device pixels
}

RecordedPage::RecordedPage(int dotsPerInch, const QRect &page)
    : m_page(page), m_measures(m_idle, dotsPerInch, page)
{
}

std::int32_t RecordedPage::textHeight(const std::string &text)
{
    return m_measures.textHeight(text);
}

std::int32_t RecordedPage::textWidth(const std::string &text)
{
    return m_measures.textWidth(text);
}

void RecordedPage::textOut(std::int32_t x, std::int32_t y, const std::string &text)
{
    const std::int64_t bottom = std::int64_t(y) + textHeight(text);
    if (bottom <= m_page.top() || y > m_page.bottom())
        return;
    m_steps.push_back({true, {x, y}, text});
}

void RecordedPage::arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4)
{
    // An ellipse whose box misses the page cannot show on it, its pen
    // included.
    const QRect page = m_page.adjusted(-kPenSlack, -kPenSlack, kPenSlack, kPenSlack);
    const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (right < page.left() || left > page.right() || bottom < page.top() || top > page.bottom())
        return;
    m_steps.push_back({false, {x1, y1, x2, y2, x3, y3, x4, y4}, {}});
}

void RecordedPage::playOn(DrawingSurface &surface) const
{
    for (const Step &s : m_steps) {
        if (s.isText)
            surface.textOut(s.at[0], s.at[1], s.text);
        else
            surface.arc(s.at[0], s.at[1], s.at[2], s.at[3], s.at[4], s.at[5], s.at[6], s.at[7]);
    }
}

} // namespace galbures
