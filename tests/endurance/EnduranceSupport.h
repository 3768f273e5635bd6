#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <cstddef>
#include <string>

// Helpers for the long runs on the private spooler: queues at a chosen
// resolution, the paper a set-up dialog would give, what a printed file
// holds, and the process's own memory.
namespace galbures::test {

// A file queue on the private spooler whose PPD, a copy of the fixture's
// generic PDF printer with A3 and custom sizes added, defaults to
// `dotsPerInch` (300, 600 or 1200). An existing queue of that name gets
// the new PPD. Returns the queue's name; its device writes QueueFile(name).
std::string AddQueueAtResolution(int dotsPerInch);

// The page layout that the printer set-up dialog hands over for `queue`
// once the user has picked this paper and orientation: QPrinter's own, with
// the queue's printable margins.
QPageLayout SetupDialogLayout(const std::string &queue, const QPageSize &paper,
                              QPageLayout::Orientation orientation);

// What pdfinfo says of a printed file: its number of pages and the first
// page's rotation for display, clockwise in degrees (the spooler turns a
// landscape page onto portrait-fed paper this way). Throws
// std::runtime_error when pdfinfo fails or is missing.
struct PdfInfo {
    int pages = 0;
    int rotationDegrees = 0; // 0, 90, 180 or 270
};
PdfInfo ReadPdfInfo(const std::string &path);

// Waits until `queue` holds no pending, held, processing or stopped job.
// Throws std::runtime_error after `limitSeconds`.
void WaitForIdleQueue(const std::string &queue, int limitSeconds);

// This process's peak and current resident memory, in kibibytes, from
// /proc/self/status (VmHWM and VmRSS).
struct ResidentMemory {
    std::size_t peakKiB = 0;
    std::size_t currentKiB = 0;
};
ResidentMemory ReadResidentMemory();

} // namespace galbures::test
