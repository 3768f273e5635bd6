#pragma once

#include "SheetInputs.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Stand-ins for what the sheet reads from the main window and for the
// message boxes the user would see.
namespace galbures::test {

// The main window's fields, as a test sets them; the window's defaults
// until then. Counts how often they are read.
struct FakeInputs final : SheetInputs {
    FakeInputs() = default;
    FakeInputs(std::int32_t minimum, std::int32_t maximum, std::int32_t increment, bool millimetres)
        : minimum(minimum)
        , maximum(maximum)
        , increment(increment)
        , millimetres(millimetres)
    { }

    std::int32_t minimumRadius() const override
    {
        ++reads;
        return minimum;
    }
    std::int32_t maximumRadius() const override
    {
        ++reads;
        return maximum;
    }
    std::int32_t step() const override
    {
        ++reads;
        return increment;
    }
    bool millimetresChosen() const override
    {
        ++reads;
        return millimetres;
    }

    std::int32_t minimum = 10;
    std::int32_t maximum = 50;
    std::int32_t increment = 1;
    bool millimetres = false;
    mutable long long reads = 0; // wide enough for a benchmark's millions of reads
};

// Keeps every message the user would have seen, in order, and writes each
// to the test's log, so that a failure shows what the user was told.
struct RecordingNotice final : UserNotice {
    void alert(const std::string &text) override
    {
        std::fprintf(stderr, "message box: %s\n", text.c_str());
        texts.push_back(text);
    }
    std::vector<std::string> texts;
};

} // namespace galbures::test
