#pragma once

// A private CUPS spooler for benchmarks that need a real queue, started by
// the tests' fixture script and stopped when the object goes. Make it
// first in main(), before anything asks libcups: it points CUPS_SERVER at
// its own socket, so nothing reaches the machine's printers.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace galbures::bench {

class PrivateSpooler {
public:
    // Starts the spooler in `folder` (under the build tree), with its default
    // A4 queue "galbures" at `dotsPerInch` (300, 600 or 1200; 600 unless
    // given). Throws std::runtime_error on failure.
    explicit PrivateSpooler(const std::string &folder,
                            std::optional<int> dotsPerInch = std::nullopt);
    ~PrivateSpooler();

    PrivateSpooler(const PrivateSpooler &) = delete;
    PrivateSpooler &operator=(const PrivateSpooler &) = delete;

    static constexpr const char *kDefaultQueue = "galbures";

    // Waits until `queue` has no job left to print, so that one case's
    // jobs do not load the machine while the next is measured.
    static void waitUntilIdle(const std::string &queue);

private:
    void run(const QString &action, const QStringList &options = {});

    std::string m_folder;
};

} // namespace galbures::bench
