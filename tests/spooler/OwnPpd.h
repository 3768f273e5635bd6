#pragma once

#include <string>
#include <vector>

// PPDs written by the tests for queues that print like odd printers: one
// paper with the imageable area they say, and the resolutions they offer.
namespace galbures::test {

struct OwnPpd {
    std::string paper = "A4"; // the paper's PPD name
    double widthPt = 595.28;  // paper size, PostScript points
    double heightPt = 841.89;
    std::string imageableArea = "18 36 577.28 805.89"; // "x1 y1 x2 y2", points
    std::vector<std::string> resolutions = {"600dpi"}; // PPD choices: "600dpi", "1200x600dpi"
    std::string defaultResolution = "600dpi";
};

// Writes the PPD into the fixture's folder as `name`.ppd and returns its
// path; a queue made on it (AddFileQueue) writes its jobs as PDF files.
std::string WriteOwnPpd(const std::string &name, const OwnPpd &ppd);

// A job attribute as the spooler holds it, in its text form ("600x600dpi");
// empty when the job has none.
std::string JobAttributeText(int jobId, const char *name);

} // namespace galbures::test
