#pragma once

#include "QueueFacts.h"

#include <QPageSize>
#include <QString>

// The French names the interface gives a printer's papers and paper
// sources. The printer is always sent the keyword; these are only shown.
namespace galbures {

// A paper's name, the same for a queue and for the PDF file: the usual
// French name of a standard size ("A4", "Lettre US"), with its size when the
// name alone leaves it open ("Executive (7,25 × 10,5 po)"); "Personnalisé"
// and its size for any other. `key` is the printer's own name of the paper
// (a PWG name such as "custom_5x13in_5x13in" gives the size's unit); it may
// be empty.
QString PaperName(const QPageSize &size, const QString &key = QString());

// A queue's paper: a standard size by its French name as above, any other
// by its driver's own name and its size ("16K (196,85 × 273,05 mm)"), else
// as above.
QString PaperName(const QueuePaper &paper);

// A French name for a standard IPP media-source keyword ("tray-2" is
// "Bac 2"); the keyword itself for any other.
QString SourceName(const QString &keyword);

} // namespace galbures
