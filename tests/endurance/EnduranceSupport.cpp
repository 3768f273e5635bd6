/*
 * Prepares print queues for the long tests and reads back what they and this process did. A queue
 * starts as the text of the fixture's PPD, which is edited line by line, written to the spooler's
 * directory and registered under a name that carries the resolution. A layout can be asked for
 * only once its queue exists, because QPrinter looks the queue up by name. The remaining helpers
 * parse the output of pdfinfo, poll the spooler's jobs and read /proc. An unmet expectation is
 * thrown as std::runtime_error, so a test stops at the step that failed.
 */
#include "EnduranceSupport.h"

#include "SpoolerSupport.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cups/cups.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace galbures::test {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);

// Paper that the generic PDF printer lacks, in its own PPD terms: A3 with
// the same 18 pt side and 36 pt top and bottom margins as its other papers,
// and custom sizes up to 17 x 22 inches with those margins.
const char *const kA3Lines[] = {
    "*PageSize A3/A3: \"@PJL SET PAPER=A3<0A>\"",
    "*PageRegion A3/A3: \"@PJL SET PAPER=A3<0A>\"",
    "*ImageableArea A3/A3: \"18 36 824 1155\"",
    "*PaperDimension A3/A3: \"842 1191\"",
};
// The limits are points: 17 x 72 = 1224 and 22 x 72 = 1584. A roll of 80 x 300 mm is about 227 x
// 850 points and so fits. The last line needs its newline, because WriteResolutionPpd puts the
// *OpenGroup line directly after this text.
const char *const kCustomSizeLines = "*VariablePaperSize: True\n"
                                     "*HWMargins: 18 36 18 36\n"
                                     "*MaxMediaWidth: \"1224\"\n"
                                     "*MaxMediaHeight: \"1584\"\n"
                                     "*CustomPageSize True: \"@PJL SET PAPER=CUSTOM<0A>\"\n"
                                     "*ParamCustomPageSize Width: 1 points 72 1224\n"
                                     "*ParamCustomPageSize Height: 2 points 72 1584\n"
                                     "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
                                     "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
                                     "*ParamCustomPageSize Orientation: 5 int 0 0\n";

// Replaces the one line matching `pattern` with `replacement`, or fails.
void ReplaceLine(QString &ppd, const QString &pattern, const QString &replacement)
{
    // With MultilineOption, ^ and $ match at each line of the PPD instead of only at the ends of
    // the whole text.
    const QRegularExpression line(pattern, QRegularExpression::MultilineOption);
    // QString::replace changes every match, so a pattern that hits two lines would edit both, and
    // one that hits none would silently leave the PPD as it was.
    if (ppd.count(line) != 1)
        throw std::runtime_error(FixturePpd() + ": no single line matches " +
                                 pattern.toStdString());
    ppd.replace(line, replacement);
}

// The fixture's PPD, with its default resolution replaced (it already
// offers 300, 600 and 1200 dpi, from which the spooler derives
// printer-resolution-default), and A3 and custom sizes added, so that every
// paper of the tests is one the printer has and a set-up dialog offers.
std::string WriteResolutionPpd(int dotsPerInch)
{
    QFile source(QString::fromStdString(FixturePpd()));
    if (!source.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + FixturePpd());
    // Latin-1 maps each byte to one character and back, so bytes outside ASCII survive the edit
    // unchanged.
    QString text = QString::fromLatin1(source.readAll());

    // Without this check the new default could name a resolution the PPD does not define. For 600
    // the text sought is "*Resolution 600dpi/".
    if (!text.contains(QStringLiteral("*Resolution %1dpi/").arg(dotsPerInch)))
        throw std::runtime_error(FixturePpd() + " offers no " + std::to_string(dotsPerInch) +
                                 " dpi resolution");
    ReplaceLine(text, QStringLiteral("^\\*DefaultResolution: .*$"),
                QStringLiteral("*DefaultResolution: %1dpi").arg(dotsPerInch));
    // Each A3 line goes after its A4 sibling.
    for (const char *a3 : kA3Lines) {
        const QString keyword = QString::fromLatin1(a3).section(QLatin1Char(' '), 0, 0);
        // The backslash escapes the asterisk that starts the keyword: "*PageSize" gives the
        // pattern "^\*PageSize A4/.*$".
        const QString a4 = QStringLiteral("^\\%1 A4/.*$").arg(keyword);
        const QRegularExpressionMatch found =
            QRegularExpression(a4, QRegularExpression::MultilineOption).match(text);
        if (!found.hasMatch())
            throw std::runtime_error(FixturePpd() + " has no A4 line for " + keyword.toStdString());
        // The A4 line is captured first because the replacement must put it back ahead of the A3
        // line. ReplaceLine searches with the same pattern again, so a second A4 line for the
        // keyword is an error too.
        ReplaceLine(text, a4, found.captured(0) + QLatin1Char('\n') + QString::fromLatin1(a3));
    }
    const QString general = QStringLiteral("*OpenGroup: General/General");
    // The custom size block goes in just before the General group opens, which keeps it outside
    // that group.
    ReplaceLine(text, QStringLiteral("^\\") + general + QLatin1Char('$'),
                QString::fromLatin1(kCustomSizeLines) + general);

    const std::string path = SpoolerDir() + "/endurance-" + std::to_string(dotsPerInch) + "dpi.ppd";
    QFile target(QString::fromStdString(path));
    // The byte count can be compared with text.size() because Latin-1 writes one byte per
    // character. The file is closed when `target` goes out of scope, before the caller hands the
    // path to the spooler.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        target.write(text.toLatin1()) != text.size())
        throw std::runtime_error("cannot write " + path);
    return path;
}

} // namespace

// The PPD is written before AddFileQueue is entered, so a resolution the fixture lacks throws with
// the queue untouched. LargestSheetTest builds the same name by itself, for example
// "endurance-600dpi", so the two must change together.
std::string AddQueueAtResolution(int dotsPerInch)
{
    const std::string queue = "endurance-" + std::to_string(dotsPerInch) + "dpi";
    AddFileQueue(queue, QueueFile(queue), WriteResolutionPpd(dotsPerInch));
    return queue;
}

QPageLayout SetupDialogLayout(const std::string &queue, const QPageSize &paper,
                              QPageLayout::Orientation orientation)
{
    // What the main window's set-up command does with the dialog's QPrinter.
    QPrinter setup(QPrinter::HighResolution);
    // The printer comes first, since the paper and its margins are then settled against this
    // queue.
    setup.setPrinterName(QString::fromStdString(queue));
    // setPrinterName returns nothing, so an unknown queue shows only when the name is read back.
    if (setup.printerName() != QString::fromStdString(queue))
        throw std::runtime_error("QPrinter does not see the queue " + queue);
    if (!setup.setPageSize(paper))
        throw std::runtime_error("QPrinter refuses the paper " + paper.name().toStdString() +
                                 " on " + queue);
    setup.setPageOrientation(orientation);
    return setup.pageLayout();
}

PdfInfo ReadPdfInfo(const std::string &path)
{
    const QString info =
        QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString(path)}));
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)\\s*$"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression rotation(QStringLiteral("^Page rot:\\s+(\\d+)\\s*$"),
                                             QRegularExpression::MultilineOption);
    const QRegularExpressionMatch pagesMatch = pages.match(info);
    const QRegularExpressionMatch rotationMatch = rotation.match(info);
    if (!pagesMatch.hasMatch() || !rotationMatch.hasMatch())
        throw std::runtime_error("pdfinfo gave no page count or rotation for " + path + ": " +
                                 info.toStdString());
    PdfInfo result;
    result.pages = pagesMatch.captured(1).toInt();
    // The remainder keeps the result below 360, so a reported 360 becomes 0, meaning not turned.
    result.rotationDegrees = rotationMatch.captured(1).toInt() % 360;
    return result;
}

void WaitForIdleQueue(const std::string &queue, int limitSeconds)
{
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    // The queue is looked at before the deadline, so an idle queue returns at once, even with a
    // limit of 0.
    while (CountActiveJobs(queue) != 0) {
        // A stopped job never leaves the active states by itself.
        for (const auto &job : AllJobs(queue))
            if (job.state == IPP_JSTATE_STOPPED)
                throw std::runtime_error("job " + std::to_string(job.id) + " of " + queue +
                                         " is stopped: " + JobFailureReason(job.id));
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(std::to_string(CountActiveJobs(queue)) + " jobs of " + queue +
                                     " still active after " + std::to_string(limitSeconds) + " s");
        std::this_thread::sleep_for(kPollInterval);
    }
}

ResidentMemory ReadResidentMemory()
{
    std::ifstream status("/proc/self/status");
    ResidentMemory memory;
    // These record that each number was really parsed; a zero left in the struct would otherwise
    // pass for a measurement.
    bool peak = false, current = false;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        // For a line such as "VmHWM:  12345 kB" the key includes the colon, the number is read as
        // it stands and the unit is ignored.
        if (key == "VmHWM:")
            peak = static_cast<bool>(fields >> memory.peakKiB);
        else if (key == "VmRSS:")
            current = static_cast<bool>(fields >> memory.currentKiB);
    }
    // A status file that cannot be opened ends up here as well, because the loop then reads no
    // line.
    if (!peak || !current)
        throw std::runtime_error("no VmHWM or VmRSS in /proc/self/status");
    return memory;
}

} // namespace galbures::test
