// A queue's driver as its PPD describes it: the choices the spooler's
// filters act on, read with libcups' own PPD reader (the one the spooler and
// its filters use for these queues; deprecated with PPDs themselves), and
// the French texts of its choices, which that reader keeps only in a French
// locale, read from its lines.

#include "CupsQueue.h"
#include "GutenprintCalls.h"
#include "Units.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>

#include <cups/ppd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <type_traits>

#include <dlfcn.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace galbures {

namespace {

// Texts kept of a PPD line, bytes: PPD lines are 255 bytes at most, and a
// label far longer is no name to show.
constexpr qint64 kLongestPpdLine = 4096;
// Characters kept of a label; a longer one is cut and ends in "…".
constexpr int kLongestLabel = 128;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A PPD text: "<xx>" stands for the byte of hexadecimal value xx (a "<"
// that does not open such a string is itself); the rest is UTF-8, or
// Latin-1 where it is not valid UTF-8. Each byte is looked at at most
// twice, so the time is linear in the text's length.
QString PpdText(const QByteArray &raw)
{
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != '<') {
            bytes += raw.at(i);
            continue;
        }
        qsizetype end = i + 1;
        while (end < raw.size() && (IsHexDigit(raw.at(end)) || raw.at(end) == ' '))
            ++end;
        if (end < raw.size() && raw.at(end) == '>') {
            bytes += QByteArray::fromHex(raw.mid(i + 1, end - i - 1));
            i = end;
        } else {
            bytes += '<';
        }
    }
    const QString utf8 = QString::fromUtf8(bytes);
    QString text =
        (utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8).trimmed();
    if (text.size() > kLongestLabel) {
        text.truncate(kLongestLabel - 1);
        if (text.back().isHighSurrogate())
            text.chop(1);
        text += QChar(0x2026);
    }
    return text;
}

// The next line of a PPD, its first kLongestPpdLine bytes only: the rest
// of a longer line is read past, never kept. Empty at the end.
QByteArray ReadPpdLine(QIODevice &ppd)
{
    QByteArray line = ppd.readLine(kLongestPpdLine);
    if (line.isEmpty() || line.endsWith('\n'))
        return line;
    char rest[kLongestPpdLine];
    for (qint64 read; (read = ppd.readLine(rest, sizeof rest)) > 0;)
        if (rest[read - 1] == '\n')
            break;
    return line;
}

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
    // HP's PostScript PPDs ("Fit to Page"): "Nearest Size and Scale"; the
    // OfficeJet 9100's also scales to Letter or A4.
    {"HPOption_PaperPolicy", "PromptUser"},
    {"HPPaperPolicy", "PromptUser"},
    // Ricoh's PostScript PPDs (and Gestetner, Lanier, NRG, Savin, Infotec):
    // "Nearest Size and Scale".
    {"RIPaperPolicy", "PromptUser"},
    // Samsung's PostScript PPDs: the same.
    {"PaperPolicy", "PromptUser"},
    // Konica Minolta's: the same, as a Boolean.
    {"KMNearestSize", "False"},
    // CUPS' own "Resize", which the Index embossers' PPDs set.
    {"fitplot", "False"},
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
    return QueueResolution{across,
                           match.captured(2).isEmpty() ? across : match.captured(2).toInt()};
}

// Gutenprint's own printable area on each of its PPD's papers, asked of
// libgutenprint (the driver itself) when it is installed: its PPDs declare
// the whole sheet printable. Its calls are found at run time, so that
// building needs none of its headers.
class Gutenprint {
public:
    static const Gutenprint *get()
    {
        static const Gutenprint library;
        return library.m_handle ? &library : nullptr;
    }

    // Portrait margins, points: left, top, right, bottom; none when it does not say.
    std::optional<QMarginsF> margins(const char *driver, const char *paper, double width,
                                     double length) const
    {
        const void *printer = m_printerByDriver(driver);
        if (!printer)
            return std::nullopt;
        void *vars = m_createCopy(m_defaults(printer));
        m_setString(vars, "PageSize", paper);
        m_setPageWidth(vars, width);
        m_setPageHeight(vars, length);
        double left = 0, right = 0, bottom = 0, top = 0;
        m_imageableArea(vars, &left, &right, &bottom, &top);
        m_destroy(vars);
        // The area runs from (left, top) to (right, bottom), y downwards.
        const QMarginsF margins(left, top, width - right, length - bottom);
        if (!(left >= 0 && top >= 0 && margins.right() >= 0 && margins.bottom() >= 0 &&
              left + margins.right() < width && top + margins.bottom() < length))
            return std::nullopt;
        return margins;
    }

private:
    using Calls = GutenprintCalls<void, void>;

    // Global: the driver modules it loads take their symbols from it.
    Gutenprint()
        : m_handle(dlopen("libgutenprint.so.9", RTLD_LAZY | RTLD_GLOBAL))
    {
        if (!m_handle)
            return;
        const auto find = [this](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                dlsym(m_handle, name));
            return function != nullptr;
        };
        Calls::Init init = nullptr;
        if (!find(init, "stp_init") || !find(m_printerByDriver, "stp_get_printer_by_driver") ||
            !find(m_defaults, "stp_printer_get_defaults") ||
            !find(m_createCopy, "stp_vars_create_copy") || !find(m_destroy, "stp_vars_destroy") ||
            !find(m_setString, "stp_set_string_parameter") ||
            !find(m_setPageWidth, "stp_set_page_width") ||
            !find(m_setPageHeight, "stp_set_page_height") ||
            !find(m_imageableArea, "stp_get_imageable_area")) {
            dlclose(m_handle);
            m_handle = nullptr;
            return;
        }
        init();
    }

    void *m_handle = nullptr;
    Calls::PrinterByDriver m_printerByDriver = nullptr;
    Calls::PrinterDefaults m_defaults = nullptr;
    Calls::CreateCopy m_createCopy = nullptr;
    Calls::Destroy m_destroy = nullptr;
    Calls::SetString m_setString = nullptr;
    Calls::SetDimension m_setPageWidth = nullptr;
    Calls::SetDimension m_setPageHeight = nullptr;
    Calls::ImageableArea m_imageableArea = nullptr;
};

void ReadGutenprintMargins(ppd_file_t *ppd, DriverFacts &facts)
{
    const ppd_attr_t *driver = ppdFindAttr(ppd, "StpDriverName", nullptr);
    if (!driver || !driver->value)
        return;
    const Gutenprint *gutenprint = Gutenprint::get();
    if (!gutenprint)
        return;
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t &size = ppd->sizes[i];
        if (size.width <= 0 || size.length <= 0)
            continue;
        const std::optional<QMarginsF> margins =
            gutenprint->margins(driver->value, size.name, size.width, size.length);
        if (margins)
            facts.printableMargins.emplace_back(QSizeF(size.width, size.length) *
                                                    kMillimetresPerPoint,
                                                *margins * kMillimetresPerPoint);
    }
}

// libcups judges a choice against the installed options by going through
// every constraint of the PPD: judging each of 5 000 choices against 5 000
// constraints takes seconds (bench/PpdTextBench.cpp). Beyond this many
// choices judged times constraints, about 50 ms, none is judged and the
// spooler's own lists stand; the PPDs Debian ships have at most 84 000
// (Ricoh's Pro C7200S: 7 007 constraints, 12 trays and resolutions).
constexpr double kMostConstraintWork = 5e5;

// Whether the installed options rule the choice out, as libcups judges it;
// never when the PPD is too large to judge (kMostConstraintWork).
class InstalledOptions {
public:
    // `options`: those whose choices will be judged.
    InstalledOptions(ppd_file_t *ppd, const std::vector<const ppd_option_t *> &options)
        : m_ppd(ppd)
    {
        double constraints = ppd->num_consts;
        for (ppd_attr_t *attr = ppdFindAttr(ppd, "cupsUIConstraints", nullptr); attr;
             attr = ppdFindNextAttr(ppd, "cupsUIConstraints", nullptr))
            ++constraints;
        double choices = 0;
        for (const ppd_option_t *option : options)
            choices += option->num_choices;
        m_judged = constraints > 0 && constraints * choices <= kMostConstraintWork;
    }
    bool ruleOut(const ppd_option_t &option, const ppd_choice_t &choice) const
    {
        return m_judged && ppdInstallableConflict(m_ppd, option.keyword, choice.choice);
    }

private:
    ppd_file_t *m_ppd;
    bool m_judged = false;
};

// An option some of whose choices set a resolution, with what each sets
// (read once: a PPD may have thousands of choices).
struct Setter {
    ppd_option_t *option = nullptr;
    std::vector<std::optional<QueueResolution>> code;  // by its HWResolution, per choice
    std::vector<std::optional<QueueResolution>> named; // by the choice's name, for Resolution
    int marked = -1;                                   // its marked choice, -1 for none
};

// The options that set a resolution, in the PPD's order.
std::vector<Setter> ReadSetters(const std::vector<ppd_option_t *> &options)
{
    std::vector<Setter> setters;
    for (ppd_option_t *option : options) {
        Setter setter{option, {}, {}, -1};
        const bool resolution = !qstrcmp(option->keyword, "Resolution");
        bool sets = false;
        for (int i = 0; i < option->num_choices; ++i) {
            const ppd_choice_t &choice = option->choices[i];
            setter.code.push_back(HardwareResolution(choice.code));
            setter.named.push_back(resolution ? NamedResolution(choice.choice) : std::nullopt);
            sets = sets || setter.code.back() || setter.named.back();
            if (choice.marked)
                setter.marked = i;
        }
        if (sets)
            setters.push_back(std::move(setter));
    }
    return setters;
}

// The resolution the filters end with when `changed` is set to its choice
// `choice` and every other option keeps its marked choice: they send the
// choices' code in the order of their sections and order dependencies, so
// the last HWResolution set wins; a PPD whose code sets none draws at its
// Resolution choice's name. `winner` is the option that sets it.
std::optional<QueueResolution> ResolutionWith(const std::vector<Setter> &setters,
                                              const Setter *changed, int choice,
                                              const Setter **winner = nullptr)
{
    const auto chosen = [&](const Setter &setter) {
        return &setter == changed ? choice : setter.marked;
    };
    std::optional<QueueResolution> resolution;
    const Setter *last = nullptr;
    for (const Setter &setter : setters) {
        const int at = chosen(setter);
        if (at < 0 || !setter.code[static_cast<std::size_t>(at)])
            continue;
        const ppd_option_t *option = setter.option;
        if (!last || option->section > last->option->section ||
            (option->section == last->option->section && option->order >= last->option->order)) {
            last = &setter;
            resolution = setter.code[static_cast<std::size_t>(at)];
        }
    }
    for (const Setter &setter : setters) {
        const int at = chosen(setter);
        if (resolution || at < 0 || !setter.named[static_cast<std::size_t>(at)])
            continue;
        last = &setter;
        resolution = setter.named[static_cast<std::size_t>(at)];
    }
    if (winner)
        *winner = last;
    return resolution;
}

// The resolution the current choices set, and each other one a single
// choice makes the driver draw at: a choice another option's code
// overrides (Gutenprint's Resolution, under its print quality) draws at
// nothing new. Choices the installed options rule out are left out.
void ReadResolutions(const std::vector<Setter> &setters, const InstalledOptions &installed,
                     DriverFacts &facts)
{
    const Setter *current = nullptr;
    facts.resolution = ResolutionWith(setters, nullptr, -1, &current);
    if (!facts.resolution)
        return;
    // In the PPD's order, the option that sets the current resolution
    // first; the current resolution is reached by the current choice.
    std::vector<const Setter *> listed;
    for (const Setter &setter : setters)
        listed.insert(&setter == current ? listed.begin() : listed.end(), &setter);
    for (const Setter *setter : listed) {
        const ppd_option_t *option = setter->option;
        for (int i = 0; i < option->num_choices; ++i) {
            const ppd_choice_t &choice = option->choices[i];
            if (installed.ruleOut(*option, choice))
                continue;
            const std::optional<QueueResolution> sets = ResolutionWith(setters, setter, i);
            if (!sets)
                continue;
            const DriverChoices setting = {
                {QString::fromLatin1(option->keyword), QString::fromLatin1(choice.choice)}};
            const auto known = std::find_if(
                facts.resolutions.begin(), facts.resolutions.end(), [&](const DriverResolution &d) {
                    return d.resolution.horizontal == sets->horizontal &&
                           d.resolution.vertical == sets->vertical;
                });
            if (known == facts.resolutions.end())
                facts.resolutions.push_back({*sets, setting});
            else if (setter == current && i == setter->marked)
                known->choices = setting;
        }
    }
}

// The sources the installed options rule out, as libcups' PPD functions
// judge them: a choice of InputSlot that a constraint forbids with the
// *Installable options' current choices. A keyword that another, allowed
// choice also stands for stays.
void ReadSources(const ppd_option_t *slot, const InstalledOptions &installed, DriverFacts &facts)
{
    if (!slot)
        return;
    std::vector<QString> allowed;
    std::vector<QString> ruledOut;
    for (int i = 0; i < slot->num_choices; ++i) {
        const ppd_choice_t &choice = slot->choices[i];
        const QString keyword = SourceKeyword(QString::fromLatin1(choice.choice));
        const bool ruleOut = installed.ruleOut(*slot, choice);
        (ruleOut ? ruledOut : allowed).push_back(keyword);
        if (!ruleOut)
            facts.sourceChoices.emplace(keyword, QString::fromLatin1(choice.choice));
    }
    for (const QString &keyword : ruledOut)
        if (std::find(allowed.begin(), allowed.end(), keyword) == allowed.end() &&
            std::find(facts.uninstalledSources.begin(), facts.uninstalledSources.end(), keyword) ==
                facts.uninstalledSources.end())
            facts.uninstalledSources.push_back(keyword);
}

// The French texts of the PPD's own sources and papers.
std::map<PpdChoice, QString> ReadFrenchTexts(ppd_file_t *ppd, const QString &ppdPath)
{
    QFile file(ppdPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::set<PpdChoice> own;
    for (const char *keyword : {"InputSlot", "PageSize"})
        if (const ppd_option_t *option = ppdFindOption(ppd, keyword))
            for (int i = 0; i < option->num_choices; ++i)
                own.emplace(QString::fromLatin1(keyword),
                            QString::fromLatin1(option->choices[i].choice));
    return FrenchChoiceTexts(file,
                             [&own](const PpdChoice &choice) { return own.count(choice) > 0; });
}

// Each paper with its exact size and its name: its French text, else its own.
void ReadPapers(ppd_file_t *ppd, const std::map<PpdChoice, QString> &french, DriverFacts &facts)
{
    ppd_option_t *pageSize = ppdFindOption(ppd, "PageSize");
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t &size = ppd->sizes[i];
        if (size.width <= 0 || size.length <= 0)
            continue;
        const QString key = QString::fromLatin1(size.name);
        QString name;
        const auto translated = french.find({QStringLiteral("PageSize"), key});
        if (translated != french.end())
            name = translated->second;
        else if (const ppd_choice_t *choice = ppdFindChoice(pageSize, size.name))
            name = QString::fromUtf8(choice->text).trimmed();
        facts.papers.push_back({QSizeF(size.width, size.length), name});
    }
}

} // namespace

// The media-source keyword the spooler makes of a PPD's InputSlot choice,
// by libcups' own rules: a few names it knows, else the name in lower case
// with dashes where words and numbers meet ("Tray1" is "tray-1").
QString SourceKeyword(const QString &choice)
{
    struct Known {
        const char *name;
        bool prefix; // also names that start with it
        const char *keyword;
    };
    static const Known known[] = {
        {"Auto", true, "auto"},
        {"Default", false, "auto"},
        {"Cassette", false, "main"},
        {"PhotoTray", false, "photo"},
        {"CD", false, "disc"},
        {"Multipurpose", true, "by-pass-tray"},
        {"MP", false, "by-pass-tray"},
        {"MPTray", false, "by-pass-tray"},
        {"LargeCapacity", false, "large-capacity"},
        {"Lower", true, "bottom"},
        {"Middle", true, "middle"},
        {"Upper", true, "top"},
        {"Side", true, "side"},
        {"Roll", false, "main-roll"},
    };
    for (const Known &k : known) {
        const QLatin1String name(k.name);
        if (k.prefix ? choice.startsWith(name, Qt::CaseInsensitive)
                     : choice.compare(name, Qt::CaseInsensitive) == 0)
            return QLatin1String(k.keyword);
    }
    QString keyword;
    for (int i = 0; i < choice.size(); ++i) {
        const QChar c = choice.at(i);
        const QChar next = i + 1 < choice.size() ? choice.at(i + 1) : QChar();
        if (c.isLetterOrNumber())
            keyword += c.toLower();
        else if (!keyword.endsWith(QLatin1Char('-')))
            keyword += QLatin1Char('-');
        const bool wordEnds = c.isLetterOrNumber() && !c.isUpper() && next.isUpper();
        const bool numberStarts = !c.isDigit() && c.isLetter() && next.isDigit();
        if (wordEnds || numberStarts)
            keyword += QLatin1Char('-');
    }
    while (keyword.endsWith(QLatin1Char('-')))
        keyword.chop(1);
    return keyword;
}

std::map<PpdChoice, QString> FrenchChoiceTexts(QIODevice &ppd,
                                               const std::function<bool(const PpdChoice &)> &wanted)
{
    static const QRegularExpression line(
        QStringLiteral("^\\*(?:(fr|fr_[A-Z]{2})\\.)?([^\\s/:*]+)\\s+([^/:\\s]+)/([^:\\r\\n]*)"));
    static const QRegularExpression french(QStringLiteral("^\\*LanguageVersion:\\s*French\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    std::map<PpdChoice, QString> translated;
    std::map<PpdChoice, QString> own;
    bool inFrench = false;
    for (QByteArray raw; !(raw = ReadPpdLine(ppd)).isEmpty();) {
        if (!raw.startsWith('*'))
            continue;
        const QString text = QString::fromLatin1(raw);
        if (french.match(text).hasMatch())
            inFrench = true;
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        PpdChoice choice{match.captured(2), match.captured(3)};
        if (!wanted(choice))
            continue;
        const QByteArray label = raw.mid(match.capturedStart(4), match.capturedLength(4));
        (match.capturedLength(1) > 0 ? translated : own)[std::move(choice)] = PpdText(label);
    }
    if (inFrench)
        translated.insert(own.begin(), own.end()); // translations first
    return translated;
}

DriverFacts ReadDriverFile(const QString &ppdPath)
{
    DriverFacts facts;
    ppd_file_t *ppd = ppdOpenFile(QFile::encodeName(ppdPath).constData());
    if (!ppd)
        return facts;
    ppdMarkDefaults(ppd);

    std::vector<ppd_option_t *> options;
    for (ppd_option_t *option = ppdFirstOption(ppd); option; option = ppdNextOption(ppd))
        options.push_back(option);
    const std::vector<Setter> setters = ReadSetters(options);
    const ppd_option_t *slot = ppdFindOption(ppd, "InputSlot");
    std::vector<const ppd_option_t *> judged;
    if (slot)
        judged.push_back(slot);
    for (const Setter &setter : setters)
        judged.push_back(setter.option);
    const InstalledOptions installed(ppd, judged);
    ReadResolutions(setters, installed, facts);
    // By the PPD's own spelling ("Promptuser"): libcups finds choices
    // whatever their case, the filters match them exactly.
    for (const UnscaledChoice &unscaled : kUnscaledChoices) {
        ppd_option_t *option = ppdFindOption(ppd, unscaled.option);
        if (const ppd_choice_t *choice = ppdFindChoice(option, unscaled.choice))
            facts.unscaledChoices.emplace_back(QString::fromLatin1(option->keyword),
                                               QString::fromLatin1(choice->choice));
    }
    ReadGutenprintMargins(ppd, facts);
    ReadSources(slot, installed, facts);
    for (int i = 0; i < ppd->num_filters && !facts.wholePointRaster; ++i)
        facts.wholePointRaster =
            QByteArray(ppd->filters[i]).startsWith("application/vnd.cups-raster ");

    const std::map<PpdChoice, QString> french = ReadFrenchTexts(ppd, ppdPath);
    for (const auto &[choice, text] : french)
        if (choice.first == QLatin1String("InputSlot") && !text.isEmpty())
            facts.sourceNames.emplace(SourceKeyword(choice.second), text);
    ReadPapers(ppd, french, facts);
    ppdClose(ppd);
#ifdef __GLIBC__
    // libcups holds a PPD whole, with the translations of the process's
    // language: a PPD of tens of megabytes takes hundreds, which the
    // allocator would otherwise keep for good.
    malloc_trim(0);
#endif
    return facts;
}

} // namespace galbures
