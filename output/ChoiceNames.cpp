/*
 * Gives French names to paper sizes and to media-source keywords. For a paper, standardEntry looks
 * for a row of kPapers, by the size's id and then by its dimensions, and that row says whether the
 * name goes out alone or with a size; a paper without a row goes to otherPaper, which writes both.
 * Written sizes end in sizeText, which sets unit and decimals together. Sources take a separate
 * path: the numbered pattern, then kSources, then the keyword itself. Nothing is kept between
 * calls but constant tables and expressions compiled on first use.
 */
#include "ChoiceNames.h"

#include "ProgramText.h"
#include "Units.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace galbures {

namespace {

// Sizes are written to this many decimals at most: hundredths of a
// millimetre, thousandths of an inch (3.875 in is an envelope's width).
constexpr int kMillimetreDecimals = 2;
constexpr int kInchDecimals = 3;

const char *const kCustomPaper = "Personnalisé";
const char *const kNamedWithSize = "%1 (%2)";
const char *const kSizeText = "%1 × %2\u00a0%3"; // width × height, then the unit

// A row of kPapers. Each id has one row at most, but a name may serve two: both "Executive" rows
// set `withSize`, since only the size written after the name tells them apart.
struct PaperEntry {
    QPageSize::PageSizeId id;
    const char *name;
    bool withSize; // the name alone stands for more than one size
};

// The French names of Qt's standard sizes. A size Qt matched from a
// printer's dimensions is one of these; the few Qt sizes left out are
// named as custom ones.
const PaperEntry kPapers[] = {
    {QPageSize::A0, "A0", false},
    {QPageSize::A1, "A1", false},
    {QPageSize::A2, "A2", false},
    {QPageSize::A3, "A3", false},
    {QPageSize::A4, "A4", false},
    {QPageSize::A5, "A5", false},
    {QPageSize::A6, "A6", false},
    {QPageSize::A7, "A7", false},
    {QPageSize::A8, "A8", false},
    {QPageSize::A9, "A9", false},
    {QPageSize::A10, "A10", false},
    {QPageSize::A3Extra, "A3 Extra", true},
    {QPageSize::A4Extra, "A4 Extra", true},
    {QPageSize::A4Plus, "A4 Plus", true},
    {QPageSize::A5Extra, "A5 Extra", true},
    {QPageSize::B0, "B0", false},
    {QPageSize::B1, "B1", false},
    {QPageSize::B2, "B2", false},
    {QPageSize::B3, "B3", false},
    {QPageSize::B4, "B4", false},
    {QPageSize::B5, "B5", false},
    {QPageSize::B6, "B6", false},
    {QPageSize::B7, "B7", false},
    {QPageSize::B8, "B8", false},
    {QPageSize::B9, "B9", false},
    {QPageSize::B10, "B10", false},
    {QPageSize::B5Extra, "B5 Extra", true},
    {QPageSize::JisB0, "JIS B0", false},
    {QPageSize::JisB1, "JIS B1", false},
    {QPageSize::JisB2, "JIS B2", false},
    {QPageSize::JisB3, "JIS B3", false},
    {QPageSize::JisB4, "JIS B4", false},
    {QPageSize::JisB5, "JIS B5", false},
    {QPageSize::JisB6, "JIS B6", false},
    {QPageSize::JisB7, "JIS B7", false},
    {QPageSize::JisB8, "JIS B8", false},
    {QPageSize::JisB9, "JIS B9", false},
    {QPageSize::JisB10, "JIS B10", false},
    {QPageSize::Letter, "Lettre US", false},
    {QPageSize::LetterExtra, "Lettre US Extra", true},
    {QPageSize::LetterPlus, "Lettre US Plus", true},
    {QPageSize::Legal, "Légal US", false},
    {QPageSize::LegalExtra, "Légal US Extra", true},
    {QPageSize::Executive, "Executive", true},
    {QPageSize::ExecutiveStandard, "Executive", true},
    {QPageSize::Statement, "Statement", true},
    {QPageSize::Ledger, "Ledger", true},
    {QPageSize::Tabloid, "Tabloïd", true},
    {QPageSize::TabloidExtra, "Tabloïd Extra", true},
    {QPageSize::Folio, "Folio", true},
    {QPageSize::Quarto, "Quarto", true},
    {QPageSize::AnsiC, "ANSI C", true},
    {QPageSize::AnsiD, "ANSI D", true},
    {QPageSize::AnsiE, "ANSI E", true},
    {QPageSize::ArchA, "Architecte A", true},
    {QPageSize::ArchB, "Architecte B", true},
    {QPageSize::ArchC, "Architecte C", true},
    {QPageSize::ArchD, "Architecte D", true},
    {QPageSize::ArchE, "Architecte E", true},
    {QPageSize::SuperA, "Super A", true},
    {QPageSize::SuperB, "Super B", true},
    {QPageSize::Postcard, "Carte postale", true},
    {QPageSize::DoublePostcard, "Carte postale double", true},
    {QPageSize::Prc16K, "PRC 16K", true},
    {QPageSize::Prc32K, "PRC 32K", true},
    {QPageSize::Prc32KBig, "PRC 32K grand", true},
    {QPageSize::EnvelopeC0, "Enveloppe C0", false},
    {QPageSize::EnvelopeC1, "Enveloppe C1", false},
    {QPageSize::EnvelopeC2, "Enveloppe C2", false},
    {QPageSize::EnvelopeC3, "Enveloppe C3", false},
    {QPageSize::EnvelopeC4, "Enveloppe C4", false},
    {QPageSize::EnvelopeC5, "Enveloppe C5", false},
    {QPageSize::EnvelopeC6, "Enveloppe C6", false},
    {QPageSize::EnvelopeC65, "Enveloppe C6/C5", false},
    {QPageSize::EnvelopeC7, "Enveloppe C7", false},
    {QPageSize::EnvelopeDL, "Enveloppe DL", false},
    {QPageSize::EnvelopeB4, "Enveloppe B4", false},
    {QPageSize::EnvelopeB5, "Enveloppe B5", false},
    {QPageSize::EnvelopeB6, "Enveloppe B6", false},
    {QPageSize::Envelope9, "Enveloppe US n°\u00a09", true},
    {QPageSize::Envelope10, "Enveloppe US n°\u00a010", true},
    {QPageSize::Envelope11, "Enveloppe US n°\u00a011", true},
    {QPageSize::Envelope12, "Enveloppe US n°\u00a012", true},
    {QPageSize::Envelope14, "Enveloppe US n°\u00a014", true},
    {QPageSize::EnvelopeMonarch, "Enveloppe Monarch", true},
    {QPageSize::EnvelopePersonal, "Enveloppe Personal", true},
    {QPageSize::EnvelopeItalian, "Enveloppe italienne", true},
    {QPageSize::EnvelopeInvite, "Enveloppe invitation", true},
};

// A row of kSources: the keyword is compared whole and with its case, and `name` is the French
// text shown for it.
struct SourceEntry {
    const char *keyword;
    const char *name;
};

// The standard media-source keywords but the numbered trays and rolls.
const SourceEntry kSources[] = {
    {"auto", "Automatique"},
    {"main", "Bac principal"},
    {"alternate", "Bac secondaire"},
    {"manual", "Alimentation manuelle"},
    {"by-pass-tray", "Bac multifonction"},
    {"large-capacity", "Bac grande capacité"},
    {"envelope", "Chargeur d'enveloppes"},
    {"photo", "Bac photo"},
    {"disc", "Bac à disques"},
    {"hagaki", "Bac Hagaki"},
    {"top", "Bac supérieur"},
    {"middle", "Bac du milieu"},
    {"bottom", "Bac inférieur"},
    {"center", "Bac central"},
    {"side", "Bac latéral"},
    {"left", "Bac gauche"},
    {"right", "Bac droit"},
    {"front", "Bac avant"},
    {"rear", "Bac arrière"},
    {"main-roll", "Rouleau principal"},
    {"alternate-roll", "Rouleau secondaire"},
};

// With a decimal comma, no zeros after the last digit, no group separator.
QString number(double value, int decimals)
{
    // The value is rounded first, then written with 'g', which drops trailing zeros: at three
    // decimals 4.125 gives "4,125" and 9.5 gives "9,5". Twelve significant digits hide binary
    // noise such as 215.90000000000001. Rounding also keeps 'g' out of exponent form for small
    // values, as a non-zero result is at least 0.001.
    QLocale french(QLocale::French, QLocale::France);
    french.setNumberOptions(QLocale::OmitGroupSeparator);
    const double scale = std::pow(10.0, decimals);
    return french.toString(std::round(value * scale) / scale, 'g', 12);
}

// One flag picks both the decimals and the unit, so `width` and `height` must already be in that
// unit: 8.5 and 11 with `inches` set give "8,5 × 11 po".
QString sizeText(double width, double height, bool inches)
{
    const int decimals = inches ? kInchDecimals : kMillimetreDecimals;
    return Text(kSizeText).arg(number(width, decimals), number(height, decimals),
                               QLatin1String(inches ? "po" : "mm"));
}

// A standard size as it is defined: in inches or in millimetres. Inches
// come from its size in points, which Qt keeps whole where its inches are
// rounded (4.125 in is 4.12).
QString definedSize(const QPageSize &size)
{
    // The US no. 10 envelope, 297 by 684 points, comes out as "4,125 × 9,5 po".
    if (size.definitionUnits() == QPageSize::Inch) {
        const QSize points = size.sizePoints();
        return sizeText(points.width() / kPointsPerInch, points.height() / kPointsPerInch, true);
    }
    const QSizeF millimetres = size.size(QPageSize::Millimeter);
    return sizeText(millimetres.width(), millimetres.height(), false);
}

// The size a PWG self-describing name gives ("custom_5x13in_5x13in"),
// in its own unit; else the size in millimetres.
QString customSize(const QPageSize &size, const QString &key)
{
    // The expression is not anchored at its start, and it asks for a unit followed by an
    // underscore or the end. In "na_5x7_5x7in" the first "5x7" has no unit and is passed over, and
    // the second gives 5, 7 and "in".
    static const QRegularExpression pwgSize(
        QStringLiteral("(\\d+(?:\\.\\d+)?)x(\\d+(?:\\.\\d+)?)(mm|in)(?:_|$)"));
    const QRegularExpressionMatch match = pwgSize.match(key);
    if (match.hasMatch())
        return sizeText(match.captured(1).toDouble(), match.captured(2).toDouble(),
                        match.captured(3) == QLatin1String("in"));
    // A key that is empty or gives no size ends here.
    const QSizeF millimetres = size.size(QPageSize::Millimeter);
    return sizeText(millimetres.width(), millimetres.height(), false);
}

// The result points into the constant table, so callers may keep it and must not free it; null
// means that the id has no row.
const PaperEntry *entryFor(QPageSize::PageSizeId id)
{
    const auto known = std::find_if(std::begin(kPapers), std::end(kPapers),
                                    [&](const PaperEntry &entry) { return entry.id == id; });
    return known == std::end(kPapers) ? nullptr : known;
}

// The standard size a size is, as named here; none for any other.
const PaperEntry *standardEntry(const QPageSize &size)
{
    // A custom size stops at this first lookup: it has no row, and its dimensions are not compared
    // with the standard ones. For the others, a fuzzy match that finds nothing gives Custom, which
    // has no row either, so the result is still null.
    const PaperEntry *known = entryFor(size.id());
    // Qt's other sizes that are one of these (A4 Small is A4).
    if (!known && size.id() != QPageSize::Custom)
        known = entryFor(QPageSize::id(size.size(QPageSize::Millimeter), QPageSize::Millimeter,
                                       QPageSize::FuzzyMatch));
    return known;
}

// Any other size, named `name`, with its size.
QString otherPaper(const QString &name, const QPageSize &size, const QString &key)
{
    const QString dimensions =
        size.id() == QPageSize::Custom ? customSize(size, key) : definedSize(size);
    // Both texts go in with a single arg call, which replaces the markers in one pass: a "%1" or
    // "%2" inside a printer's own paper name stays as it is, where chained calls would fill it in.
    return Text(kNamedWithSize).arg(name, dimensions);
}

} // namespace

QString PaperName(const QPageSize &size, const QString &key)
{
    const PaperEntry *known = standardEntry(size);
    if (known && !known->withSize)
        return Text(known->name);
    // The size written is that of the row's id, not of `size`, so a paper matched by its
    // dimensions shows the exact standard size. Ledger gives "Ledger (17 × 11 po)".
    if (known)
        return Text(kNamedWithSize).arg(Text(known->name), definedSize(QPageSize(known->id)));
    // Only this path uses `key`: a custom size with "custom_5x13in_5x13in" gives "Personnalisé (5
    // × 13 po)".
    return otherPaper(Text(kCustomPaper), size, key);
}

QString PaperName(const QueuePaper &paper)
{
    // The queue's own name is used only for a paper that has one and whose size has no row. A
    // standard size keeps its French name whatever the queue calls it, and a nameless paper falls
    // back on the custom wording.
    if (paper.name.isEmpty() || standardEntry(paper.size))
        return PaperName(paper.size, paper.key);
    return otherPaper(paper.name, paper.size, paper.key);
}

QString SourceName(const QString &keyword)
{
    // Anchored at both ends, so "tray-3" gives "Bac 3" and "roll-1" gives "Rouleau 1", while
    // "main-roll" is left to the table.
    static const QRegularExpression numbered(QStringLiteral("^(tray|roll)-(\\d+)$"));
    const QRegularExpressionMatch match = numbered.match(keyword);
    if (match.hasMatch())
        return (match.captured(1) == QLatin1String("tray") ? QStringLiteral("Bac %1")
                                                           : QStringLiteral("Rouleau %1"))
            .arg(match.captured(2));
    for (const SourceEntry &entry : kSources)
        if (keyword == QLatin1String(entry.keyword))
            return Text(entry.name);
    // A keyword found nowhere, such as a printer's own, is shown unchanged rather than as an empty
    // choice.
    return keyword;
}

} // namespace galbures
