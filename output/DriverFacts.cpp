// A queue's driver as its PPD describes it: the choices the spooler's
// filters act on, read with libcups' own PPD reader (the one the spooler and
// its filters use for these queues; deprecated with PPDs themselves).

#include "CupsQueue.h"

#include <QFile>
#include <QRegularExpression>

#include <cups/ppd.h>

#include <algorithm>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace galbures {

namespace {

// Options known to scale the page in the PPDs of the drivers Debian ships,
// and the choice of each that keeps the page at its size.
struct UnscaledChoice {
    const char *option;
    const char *choice;
};
constexpr UnscaledChoice kUnscaledChoices[] = {
    // Gutenprint: declares the whole sheet printable and by default shrinks
    // the page onto its real printable area.
    {"StpiShrinkOutput", "Crop"},
    // HP's PostScript PPDs: scales the page to another paper.
    {"HPAutoScaling", "Off"},
    // Ricoh's PostScript PPDs (and Gestetner, Lanier, NRG, Savin, Infotec):
    // "Nearest Size and Scale".
    {"RIPaperPolicy", "PromptUser"},
    // Konica Minolta's: the same, as a Boolean.
    {"KMNearestSize", "False"},
};

// The resolution a choice's PostScript sets: "/HWResolution [600 600]".
std::optional<QueueResolution> HardwareResolution(const char *code)
{
    static const QRegularExpression kHardware(
        QStringLiteral(R"(/HWResolution\s*\[\s*(\d+)(?:\.\d*)?\s+(\d+)(?:\.\d*)?\s*\])"));
    const QRegularExpressionMatch match = kHardware.match(QString::fromLatin1(code ? code : ""));
    if (!match.hasMatch())
        return std::nullopt;
    return QueueResolution{match.captured(1).toInt(), match.captured(2).toInt()};
}

// The resolution a choice's name gives ("600dpi", "720x360dpi").
std::optional<QueueResolution> NamedResolution(const char *name)
{
    static const QRegularExpression kNamed(QStringLiteral(R"(^(\d+)(?:x(\d+))?dpi$)"));
    const QRegularExpressionMatch match = kNamed.match(QString::fromLatin1(name));
    if (!match.hasMatch())
        return std::nullopt;
    const int across = match.captured(1).toInt();
    return QueueResolution{across, match.captured(2).isEmpty() ? across : match.captured(2).toInt()};
}

} // namespace

DriverFacts ReadDriverFile(const QString &ppdPath)
{
    DriverFacts facts;
    ppd_file_t *ppd = ppdOpenFile(QFile::encodeName(ppdPath).constData());
    if (!ppd)
        return facts;
    ppdMarkDefaults(ppd);

    // The filters send the marked choices' code in the order of their
    // sections and order dependencies: the last HWResolution set wins.
    const ppd_option_t *setter = nullptr;
    for (ppd_option_t *option = ppdFirstOption(ppd); option; option = ppdNextOption(ppd)) {
        const ppd_choice_t *marked = ppdFindMarkedChoice(ppd, option->keyword);
        if (!marked || !HardwareResolution(marked->code))
            continue;
        if (!setter || option->section > setter->section ||
            (option->section == setter->section && option->order >= setter->order)) {
            setter = option;
            facts.resolution = HardwareResolution(marked->code);
        }
    }

    if (ppd_option_t *resolution = ppdFindOption(ppd, "Resolution")) {
        for (int i = 0; i < resolution->num_choices; ++i) {
            const ppd_choice_t &choice = resolution->choices[i];
            std::optional<QueueResolution> sets = HardwareResolution(choice.code);
            if (!sets)
                sets = NamedResolution(choice.choice);
            if (sets)
                facts.resolutionChoices.emplace_back(*sets, QString::fromLatin1(choice.choice));
        }
        // A PPD that only names its resolution sets it by its name.
        if (!facts.resolution)
            if (const ppd_choice_t *marked = ppdFindMarkedChoice(ppd, "Resolution"))
                facts.resolution = NamedResolution(marked->choice);
    }

    for (const UnscaledChoice &unscaled : kUnscaledChoices)
        if (ppdFindChoice(ppdFindOption(ppd, unscaled.option), unscaled.choice))
            facts.unscaledChoices.emplace_back(QString::fromLatin1(unscaled.option),
                                               QString::fromLatin1(unscaled.choice));
    ppdClose(ppd);
    return facts;
}

} // namespace galbures
