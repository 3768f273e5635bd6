#pragma once

#include "SpoolerSupport.h"

#include <cstdint>
#include <functional>
#include <string>

namespace galbures {
class Printer;
}

namespace galbures::test {

// Runs `body` and returns how many requests it sent to the spooler.
std::uint64_t RequestsOf(const std::function<void()> &body);

// Every job of the spooler, for failure messages.
std::string JobList();

// The print command on a small sheet; true when a page was handed over.
bool PrintSheet(Printer &printer, RecordingNotice &notice);

// Prints a small sheet with the print command and checks that exactly one
// job reached `queue` and came out completed in `deviceFile`. Fatal
// failures end the calling test (use ASSERT_NO_FATAL_FAILURE).
void PrintAndExpectPage(Printer &printer, const std::string &queue, const std::string &deviceFile);

// One show of the preview window with a small sheet; the messages it gave
// are added to `notice`.
void ShowPreview(Printer &printer, RecordingNotice &notice);

// The printer aimed at `queue` as the set-up dialog does it.
void ChooseQueue(Printer &printer, const std::string &queue);

} // namespace galbures::test
