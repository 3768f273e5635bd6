#pragma once

#include "SheetInputs.h"
#include "SheetParameters.h"

#include <QString>

class QPainter;

namespace galbures {

struct PageSetup;

// The Title of a PDF file's document, naming its sheet: "Galbures : rayons
// de 10 à 50 mm, pas de 5 mm", the radii as the sheet draws them.
QString SheetTitle(const SheetParameters &sheet, const SheetInputs &inputs);

// Draws, in the margin above a PDF file's printable area, a line telling
// how to print it, "Imprimer à 100 % (taille réelle) : ce trait mesure
// 100 mm", followed by that line: a bar whose ink measures 100 mm end to
// end (50 mm, and so said, on a paper too narrow for the first), in whole
// device pixels. `painter` draws the page in device pixels through its own
// transform and clip, which are kept; the note is drawn on the paper
// itself, within the printable area's width, and ends half a millimetre
// above that area, so that no ink of it touches the drawing. A margin too
// narrow for it (under about 3.7 mm, or none for a page drawn edge to
// edge) or a paper too narrow even for the 50 mm line gets no note.
void DrawTrueSizeNote(QPainter &painter, const PageSetup &setup);

} // namespace galbures
