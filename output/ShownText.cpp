#include "ShownText.h"

#include <algorithm>

namespace galbures {

namespace {

const QChar kEllipsis(0x2026);

bool breaksLine(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x0085 ||
           c == 0x2028 || c == 0x2029;
}

// Embeddings and overrides (U+202A to U+202E) and isolates (U+2066 to
// U+2069) reorder what follows them, up to the end of the line.
bool reorders(char16_t c) { return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069); }

} // namespace

QString ShownText(const QString &outside)
{
    QString shown;
    shown.reserve(std::min<qsizetype>(outside.size(), kLongestShownText + 1));
    for (const QChar c : outside) {
        if (breaksLine(c.unicode()))
            shown += QLatin1Char(' ');
        else if (c.category() != QChar::Other_Control && !reorders(c.unicode()))
            shown += c;
    }
    if (shown.size() <= kLongestShownText)
        return shown;
    // Half before the ellipsis, half after, no surrogate pair cut.
    qsizetype head = (kLongestShownText - 1) / 2;
    qsizetype tail = kLongestShownText - 1 - head;
    if (shown.at(head - 1).isHighSurrogate())
        --head;
    if (shown.at(shown.size() - tail).isLowSurrogate())
        --tail;
    return shown.left(head) + kEllipsis + shown.right(tail);
}

QString ShownRichText(const QString &outside)
{
    return QStringLiteral("<qt>%1</qt>").arg(ShownText(outside).toHtmlEscaped());
}

} // namespace galbures
