// A queue's printer attributes read into its facts, with the papers the
// spooler lists for it (the media model).

#include "CupsQueue.h"
#include "SpoolerExchange.h"

#include "PrinterFailure.h"
#include "Units.h"

#include <cmath>
#include <cstdlib>

namespace galbures {

using namespace spooler;

namespace {

// CUPS gives media sizes and margins in hundredths of a millimetre.
constexpr double kCupsUnitsPerMm = 100.0;
// Sizes this close are the same paper (kSamePaperMm, in CUPS' units).
constexpr int kSameSizeUnits = static_cast<int>(kSamePaperMm * kCupsUnitsPerMm + 0.5);
// libcups' margins for media listed by name only: 1/4" at the sides, 1/2" at top and bottom.
constexpr int kNamedMediaSideMargin = 635;
constexpr int kNamedMediaEndMargin = 1270;

QueueResolution ResolutionAt(ipp_attribute_t *attribute, int index)
{
    int vertical = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    int horizontal = ippGetResolution(attribute, index, &vertical, &units);
    if (units == IPP_RES_PER_CM) {
        horizontal = static_cast<int>(std::lround(horizontal * kMillimetresPerInch / 10));
        vertical = static_cast<int>(std::lround(vertical * kMillimetresPerInch / 10));
    }
    return {horizontal, vertical};
}

// One paper as the spooler gives it, in hundredths of a millimetre.
struct Media {
    QString key;
    int width = 0;
    int length = 0;
    int left = 0, right = 0, top = 0, bottom = 0;

    bool sameSize(int otherWidth, int otherLength) const
    {
        return std::abs(width - otherWidth) <= kSameSizeUnits &&
               std::abs(length - otherLength) <= kSameSizeUnits;
    }
    bool sameMargins(const Media &other) const
    {
        return left == other.left && right == other.right && top == other.top &&
               bottom == other.bottom;
    }
    // libcups' choice among entries of one size: the smallest margins that
    // are not zero, so a borderless variant never stands for the paper.
    bool hasSmallerMarginsThan(const Media &best) const
    {
        const auto smaller = [](int mine, int theirs) {
            return (mine > 0 && mine <= theirs) || theirs == 0;
        };
        return smaller(left, best.left) && smaller(right, best.right) && smaller(top, best.top) &&
               smaller(bottom, best.bottom) && !sameMargins(best);
    }
    QMarginsF margins() const
    {
        return QMarginsF(left / kCupsUnitsPerMm, top / kCupsUnitsPerMm, right / kCupsUnitsPerMm,
                         bottom / kCupsUnitsPerMm);
    }
    QueuePaper paper() const
    {
        const QPageSize size(QSizeF(width / kCupsUnitsPerMm, length / kCupsUnitsPerMm),
                             QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
        return {key, size, margins(), QSizeF(width / kCupsUnitsPerMm, length / kCupsUnitsPerMm)};
    }
};

// A paper listed by name only, with libcups' margins for such media.
Media NamedMedia(const QString &key, int width, int length)
{
    return Media{key,
                 width,
                 length,
                 kNamedMediaSideMargin,
                 kNamedMediaSideMargin,
                 kNamedMediaEndMargin,
                 kNamedMediaEndMargin};
}

// The standard size a media name stands for, by its PWG or its legacy name.
const pwg_media_t *MediaForName(const QByteArray &name)
{
    const pwg_media_t *pwg = pwgMediaForPWG(name.constData());
    return pwg ? pwg : pwgMediaForLegacy(name.constData());
}

QString SizeName(int width, int length)
{
    const pwg_media_t *pwg = pwgMediaForSize(width, length);
    return pwg && pwg->pwg ? QString::fromUtf8(pwg->pwg) : QString();
}

void ReadMargins(ipp_t *collection, Media &media)
{
    media.left = Integer(collection, "media-left-margin");
    media.right = Integer(collection, "media-right-margin");
    media.top = Integer(collection, "media-top-margin");
    media.bottom = Integer(collection, "media-bottom-margin");
}

// Adds an entry, or lets it stand for an earlier one of the same size when
// its margins are the better choice.
void AddMedia(std::vector<Media> &all, const Media &media)
{
    for (Media &known : all) {
        if (known.width == media.width && known.length == media.length) {
            if (media.hasSmallerMarginsThan(known)) {
                const QString key = known.key;
                known = media;
                known.key = key;
            }
            return;
        }
    }
    all.push_back(media);
}

// One entry of media-col-database: a paper, added to `media`, or the range
// of custom sizes, kept in `facts`. An entry without a usable size adds
// nothing.
void ReadMediaEntry(ipp_t *entry, QueueFacts &facts, std::vector<Media> &media)
{
    ipp_attribute_t *sizeAttribute =
        ippFindAttribute(entry, "media-size", IPP_TAG_BEGIN_COLLECTION);
    ipp_t *size = sizeAttribute ? ippGetCollection(sizeAttribute, 0) : nullptr;
    if (!size)
        return;
    ipp_attribute_t *x = ippFindAttribute(size, "x-dimension", IPP_TAG_ZERO);
    ipp_attribute_t *y = ippFindAttribute(size, "y-dimension", IPP_TAG_ZERO);
    if (!x || !y)
        return;
    Media one;
    ReadMargins(entry, one);
    if (ippGetValueTag(x) == IPP_TAG_RANGE && ippGetValueTag(y) == IPP_TAG_RANGE) {
        int upperX = 0;
        int upperY = 0;
        const int lowerX = ippGetRange(x, 0, &upperX);
        const int lowerY = ippGetRange(y, 0, &upperY);
        facts.customMinimum = QSizeF(lowerX, lowerY) / kCupsUnitsPerMm;
        facts.customMaximum = QSizeF(upperX, upperY) / kCupsUnitsPerMm;
        facts.customMargins = one.margins();
        return;
    }
    if (ippGetValueTag(x) != IPP_TAG_INTEGER)
        return;
    one.width = ippGetInteger(x, 0);
    if (ippGetValueTag(y) == IPP_TAG_RANGE) // a roll: its longest sheet
        ippGetRange(y, 0, &one.length);
    else
        one.length = ippGetInteger(y, 0);
    one.key = Text(entry, "media-key");
    if (one.key.isEmpty())
        one.key = Text(entry, "media-size-name");
    if (one.key.isEmpty())
        one.key = SizeName(one.width, one.length);
    AddMedia(media, one);
}

// Papers from media-col-database, else from the names in media-supported.
void ReadPapers(ipp_t *response, QueueFacts &facts, std::vector<Media> &media)
{
    if (ipp_attribute_t *database =
            ippFindAttribute(response, "media-col-database", IPP_TAG_BEGIN_COLLECTION)) {
        for (int i = 0, count = ippGetCount(database); i < count; ++i)
            ReadMediaEntry(ippGetCollection(database, i), facts, media);
        return;
    }
    for (const QString &name : Texts(response, "media-supported")) {
        if (name.startsWith(QLatin1String("custom_")))
            continue;
        if (const pwg_media_t *pwg = MediaForName(name.toUtf8()))
            AddMedia(media, NamedMedia(name, pwg->width, pwg->length));
    }
}

// The range of custom sizes, which the spooler names in media-supported
// (custom_min_... and custom_max_...) when the queue takes them.
void ReadCustomSizes(ipp_t *response, QueueFacts &facts)
{
    if (!facts.customMaximum.isEmpty())
        return;
    for (const QString &name : Texts(response, "media-supported")) {
        const bool minimum = name.startsWith(QLatin1String("custom_min_"));
        if (!minimum && !name.startsWith(QLatin1String("custom_max_")))
            continue;
        const pwg_media_t *pwg = pwgMediaForPWG(name.toUtf8().constData());
        if (!pwg)
            continue;
        const QSizeF size(pwg->width / kCupsUnitsPerMm, pwg->length / kCupsUnitsPerMm);
        (minimum ? facts.customMinimum : facts.customMaximum) = size;
    }
    if (!facts.customMaximum.isEmpty())
        facts.customMargins = NamedMedia({}, 0, 0).margins();
}

int IndexOfSize(const std::vector<Media> &media, int width, int length)
{
    for (std::size_t i = 0; i < media.size(); ++i)
        if (media[i].sameSize(width, length))
            return static_cast<int>(i);
    return -1;
}

// The default paper: media-default by its name, else media-col-default's size.
int DefaultPaper(ipp_t *response, const std::vector<Media> &media)
{
    const QByteArray name = Text(response, "media-default").toUtf8();
    if (const pwg_media_t *pwg = name.isEmpty() ? nullptr : MediaForName(name)) {
        const int index = IndexOfSize(media, pwg->width, pwg->length);
        if (index >= 0)
            return index;
    }
    if (ipp_attribute_t *col =
            ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_attribute_t *sizeAttribute =
            ippFindAttribute(ippGetCollection(col, 0), "media-size", IPP_TAG_BEGIN_COLLECTION);
        if (ipp_t *size = sizeAttribute ? ippGetCollection(sizeAttribute, 0) : nullptr)
            return IndexOfSize(media, Integer(size, "x-dimension"), Integer(size, "y-dimension"));
    }
    return -1;
}

QueueFacts FactsFrom(ipp_t *response, const QString &asked)
{
    QueueFacts facts;
    facts.name = Text(response, "printer-name");
    if (facts.name.isEmpty())
        facts.name = asked;
    facts.info = Text(response, "printer-info");
    facts.makeAndModel = Text(response, "printer-make-and-model");
    facts.location = Text(response, "printer-location");
    switch (Integer(response, "printer-state", IPP_PSTATE_IDLE)) {
    case IPP_PSTATE_PROCESSING:
        facts.state = QueueState::Printing;
        break;
    case IPP_PSTATE_STOPPED:
        facts.state = QueueState::Stopped;
        break;
    default:
        facts.state = QueueState::Idle;
        break;
    }
    if (ipp_attribute_t *accepting =
            ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        facts.acceptingJobs = ippGetBoolean(accepting, 0) != 0;
    facts.stateMessage = Text(response, "printer-state-message").trimmed();
    for (const QString &reason : Texts(response, "printer-state-reasons"))
        if (reason != QLatin1String("none"))
            facts.stateReasons.push_back(reason);

    std::vector<Media> media;
    ReadPapers(response, facts, media);
    ReadCustomSizes(response, facts);
    for (const Media &one : media)
        facts.papers.push_back(one.paper());
    facts.defaultPaper = DefaultPaper(response, media);

    facts.sources = Texts(response, "media-source-supported");
    facts.defaultSource = Text(response, "media-source-default");

    if (ipp_attribute_t *supported =
            ippFindAttribute(response, "printer-resolution-supported", IPP_TAG_RESOLUTION)) {
        for (int i = 0, count = ippGetCount(supported); i < count; ++i)
            facts.resolutions.push_back(ResolutionAt(supported, i));
    }
    if (ipp_attribute_t *preferred =
            ippFindAttribute(response, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
        const QueueResolution chosen = ResolutionAt(preferred, 0);
        for (std::size_t i = 0; i < facts.resolutions.size(); ++i)
            if (facts.resolutions[i].horizontal == chosen.horizontal &&
                facts.resolutions[i].vertical == chosen.vertical)
                facts.defaultResolution = static_cast<int>(i);
        if (facts.defaultResolution < 0) {
            facts.resolutions.push_back(chosen);
            facts.defaultResolution = static_cast<int>(facts.resolutions.size() - 1);
        }
    }
    return facts;
}

} // namespace

const char *const kQueueFactAttributes[kQueueFactAttributeCount] = {
    "printer-name",
    "printer-info",
    "printer-make-and-model",
    "printer-location",
    "printer-state",
    "printer-state-message",
    "printer-state-reasons",
    "printer-is-accepting-jobs",
    "media-supported",
    "media-default",
    "media-col-database",
    "media-col-default",
    "media-source-supported",
    "media-source-default",
    "printer-resolution-supported",
    "printer-resolution-default",
};

namespace spooler {

// The facts from one request; none when the spooler has no such queue (or
// no default one). Throws when it does not answer.
std::optional<QueueFacts> AskFacts(ipp_op_t operation, const QString &queue)
{
    ipp_t *request = operation == IPP_OP_CUPS_GET_DEFAULT ? ippNewRequest(operation)
                                                          : QueueRequest(operation, queue);
    RequestAttributes(request, kQueueFactAttributes, kQueueFactAttributeCount);
    const Answer answer = Ask(request, queue.isEmpty() ? QByteArray("/") : QueueResource(queue));
    if (answer.outcome == Outcome::Silent)
        Fail(kSpoolerUnavailable);
    if (!Succeeded(answer))
        return std::nullopt;
    return FactsFrom(answer.response.get(), queue);
}

} // namespace spooler

QueueFacts ReadQueueFacts(const QString &name)
{
    std::optional<QueueFacts> facts = AskFacts(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
    if (!facts)
        Fail(kInvalidPrinter);
    return *std::move(facts);
}

} // namespace galbures
