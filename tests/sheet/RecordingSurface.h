#pragma once

#include "DrawingSurface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace galbures::test {

// Logs every call as one line ("text X Y LABEL", "arc X1 Y1 ... Y4", and the
// queries), so that a whole drawing compares as a list of strings.
class RecordingSurface final : public DrawingSurface {
public:
    explicit RecordingSurface(std::int32_t heightOfT)
        : m_heightOfT(heightOfT)
    { }

    // An odd width for every label, so that halving it truncates.
    static std::int32_t widthOf(const std::string &text)
    {
        return 6 * static_cast<std::int32_t>(text.size()) + 1;
    }

    std::int32_t textHeight(const std::string &text) override
    {
        calls.push_back("height " + text);
        return m_heightOfT;
    }
    std::int32_t textWidth(const std::string &text) override
    {
        calls.push_back("width " + text);
        return widthOf(text);
    }
    void textOut(std::int32_t x, std::int32_t y, const std::string &text) override
    {
        calls.push_back("text " + std::to_string(x) + ' ' + std::to_string(y) + ' ' + text);
    }
    void arc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
             std::int32_t y3, std::int32_t x4, std::int32_t y4) override
    {
        std::string line = "arc";
        for (const std::int32_t v : {x1, y1, x2, y2, x3, y3, x4, y4})
            line += ' ' + std::to_string(v);
        calls.push_back(line);
    }
    void line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override
    {
        calls.push_back("line " + std::to_string(x1) + ' ' + std::to_string(y1) + ' ' +
                        std::to_string(x2) + ' ' + std::to_string(y2));
    }

    std::vector<std::string> calls;

private:
    std::int32_t m_heightOfT;
};

} // namespace galbures::test
