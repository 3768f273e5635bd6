#pragma once

// A private CUPS spooler for benchmarks that need a real queue, started by
// the tests' fixture script and stopped when the object goes. Make it
// first in main(), before anything asks libcups: it points CUPS_SERVER at
// its own socket, so nothing reaches the machine's printers.

#include <QString>

#include <string>

namespace galbures::bench {

class PrivateSpooler {
public:
    // Starts the spooler in `folder` (under the build tree), with its default
    // A4 queue "galbures" at 600 dpi. Throws std::runtime_error on failure.
    explicit PrivateSpooler(const std::string &folder);
    ~PrivateSpooler();

    PrivateSpooler(const PrivateSpooler &) = delete;
    PrivateSpooler &operator=(const PrivateSpooler &) = delete;

    static constexpr const char *kDefaultQueue = "galbures";

    // Adds a queue like the default one whose default resolution is
    // `dotsPerInch` (300, 600 or 1200); returns its name.
    std::string addQueueAtResolution(int dotsPerInch);

    // Waits until `queue` has no job left to print, so that one case's
    // jobs do not load the machine while the next is measured.
    static void waitUntilIdle(const std::string &queue);

private:
    void run(const QString &action);

    std::string m_folder;
};

} // namespace galbures::bench
