// A queue's driver as its PPD describes it: the choices the spooler's
// filters act on, read with libcups' own PPD reader (the one the spooler and
// its filters use for these queues; deprecated with PPDs themselves).

#include "CupsQueue.h"

#include <QFile>
#include <QRegularExpression>

#include <cups/ppd.h>

#include <algorithm>
#include <optional>
#include <type_traits>

#include <dlfcn.h>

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
    return QueueResolution{across,
                           match.captured(2).isEmpty() ? across : match.captured(2).toInt()};
}

// Gutenprint's own printable area on each of its PPD's papers, asked of
// libgutenprint (the driver itself) when it is installed: its PPDs declare
// the whole sheet printable. Declared here as libgutenprint 5.3 has them
// (dimensions are doubles, in points), so that building needs no headers.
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
        void (*init)() = nullptr;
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
    const void *(*m_printerByDriver)(const char *) = nullptr;
    const void *(*m_defaults)(const void *) = nullptr;
    void *(*m_createCopy)(const void *) = nullptr;
    void (*m_destroy)(void *) = nullptr;
    void (*m_setString)(void *, const char *, const char *) = nullptr;
    void (*m_setPageWidth)(void *, double) = nullptr;
    void (*m_setPageHeight)(void *, double) = nullptr;
    void (*m_imageableArea)(const void *, double *, double *, double *, double *) = nullptr;
};

constexpr double kMmPerPoint = 25.4 / 72.0;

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
            facts.printableMargins.emplace_back(QSizeF(size.width, size.length) * kMmPerPoint,
                                                *margins * kMmPerPoint);
    }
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
    ReadGutenprintMargins(ppd, facts);
    ppdClose(ppd);
    return facts;
}

} // namespace galbures
