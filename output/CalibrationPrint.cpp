/*
 * Draws and prints the page whose bars are measured to work out a queue's correction, and collects
 * the facts written on it. One set-up, taken from the printer at the start of the job, drives
 * everything: its correction is removed, the document is opened with it, and the page size, the
 * scale in pixels per millimetre and the facts are all read from it.
 */
#include "CalibrationPrint.h"

#include "ChoiceNames.h"
#include "PageSetup.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "QueueFacts.h"
#include "SheetParameters.h"

#include <QDate>
#include <QLocale>

namespace galbures {

namespace {

const char *const kPortrait = "%1 portrait";
const char *const kLandscape = "%1 paysage";
const char *const kMonthAndYear = "MMMM yyyy";
// The first of a month is "1er" in French.
const char *const kFirstDay = "1er";

} // namespace

CalibrationBars CalibrationBarsFor(const PageSetup &setup)
{
    return CalibrationBarLengths(setup.pageWidth(), setup.pageHeight(),
                                 PixelsPerMmFor(setup.resolution));
}

CalibrationPageFacts CalibrationFactsFor(const PageSetup &setup, const QDate &date)
{
    // A set-up that names no queue is described by its destination's name.
    const QString queue = setup.queue.isEmpty() ? setup.destination.name : setup.queue;
    const QString printer = NamedQueue(setup.queueInfo, queue);
    const bool landscape = setup.layout.orientation() == QPageLayout::Landscape;
    const QString paper = QString::fromUtf8(landscape ? kLandscape : kPortrait)
                              .arg(PaperName(setup.layout.pageSize()));
    CalibrationPageFacts facts;
    facts.printer = printer.toStdString();
    facts.paper = paper.toStdString();
    facts.dotsPerInch = setup.resolution;
    const QString day =
        date.day() == 1 ? QString::fromLatin1(kFirstDay) : QString::number(date.day());
    // The day is joined by hand because a date format cannot give the ordinal: 1 March 2024 gives
    // "1er mars 2024", the next day "2 mars 2024".
    facts.date = (day + QLatin1Char(' ') +
                  QLocale(QLocale::French).toString(date, QString::fromLatin1(kMonthAndYear)))
                     .toStdString();
    facts.landscape = landscape;
    return facts;
}

bool PrintCalibrationPage(Printer &printer, UserNotice &notice)
{
    return RunGuarded(printer, notice, [&printer] {
        PageSetup setup = printer.takePageSetup();
        // This must come before beginDocument, which is given the set-up: a correction still in it
        // then would go with the job.
        setup.calibration.reset();
        printer.beginDocument(setup);
        DrawCalibrationPage(printer.pageCanvas(), setup.pageWidth(), setup.pageHeight(),
                            PixelsPerMmFor(setup.resolution),
                            CalibrationFactsFor(setup, QDate::currentDate()));
        printer.endDocument();
    });
}

} // namespace galbures
