#pragma once

#include "SheetInputs.h"
#include "SheetParameters.h"

#include <QDialog>

#include <memory>

class QPoint;
class QWheelEvent;

namespace Ui {
class TForm2;
}

namespace galbures {

class Printer;

// The print preview window. Each show draws the sheet afresh, with the
// main window's current values, as the current printer would print it: the
// page at its size in printer pixels, labels at 8 points for the printer's
// resolution, one screen pixel per printer pixel at zoom 1:1. Only what is
// visible is drawn, on demand; no bitmap of the page is made.
//
// Shown modally by the main window (exec()); closing hides it and keeps its
// picture, scroll positions, zoom, size and place for the next show. It
// never begins a print job: nothing of a preview reaches the spooler or a
// chosen PDF file.
//
// Keys: Ctrl++ (or Ctrl+=) zooms in, Ctrl+- zooms out, Ctrl+0 returns to
// 1:1, each keeping the page point at the middle of the view where it is;
// F fits the whole page in the window, in its middle.
class TForm2 final : public QDialog {
    Q_OBJECT

public:
    TForm2(Printer &printer, SheetParameters &sheet, const SheetInputs &inputs, UserNotice &notice,
           QWidget *parent = nullptr);
    ~TForm2() override;

    // Runs on every show, before the window becomes visible: prepares the
    // sheet, reads the page size and hands the new page to the view, then
    // centres the view horizontally. A refusal keeps the previous picture; a
    // failure is reported ("Erreur ! " and its text) and keeps it too.
    void FormShow();

    // One wheel notch moves the view by the vertical bar's Increment,
    // whatever the modifier keys and the pointer's place.
    void ScrollBox1MouseWheelDown(QObject *sender, Qt::KeyboardModifiers shift,
                                  const QPoint &mousePos, bool &handled);
    void ScrollBox1MouseWheelUp(QObject *sender, Qt::KeyboardModifiers shift,
                                const QPoint &mousePos, bool &handled);

    // View pixels per printer pixel.
    double zoom() const;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void zoomToActualSize();
    void zoomToFitPage();

    // The horizontal scroll position a show starts at, before the scroll
    // bar clamps it: the scaled page width minus the window's
    // outer width, halved toward zero.
    static int centringPosition(int pageRange, int outerWidth);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreHorizontally();
    // What a screen reader is told of the window: the paper, the arcs and
    // whether they all fit, the zoom and its keys.
    void describe();
    // "Zoom : 100 %.", told in the description and on each change.
    QString zoomText() const;
    bool handleWheel(QObject *receiver, QWheelEvent *event);

    std::unique_ptr<Ui::TForm2> m_ui;
    Printer &m_printer;
    SheetParameters &m_sheet;
    const SheetInputs &m_inputs;
    UserNotice &m_notice;
    bool m_placed = false;
    QString m_pageDescription; // the paper and the arcs of the page shown
    int m_wheelRemainder = 0;  // eighths of a degree not yet turned into notches
};

} // namespace galbures
