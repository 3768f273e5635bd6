/*
 * Keeps both scroll bars' steps tied to the viewport's size, by letting QScrollArea handle each
 * layout, style or resize event first and then setting the steps again.
 */
#include "ScrollBox.h"

#include <QEvent>
#include <QScrollBar>

namespace galbures {

ScrollBox::ScrollBox(QWidget *parent)
    : QScrollArea(parent)
{
    // With tracking on, the content follows the slider during a drag, not just on release.
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
}

int ScrollBox::verticalIncrement() const { return verticalScrollBar()->singleStep(); }

// QScrollArea resets both steps each time it recomputes the ranges, on the
// same three occasions; ours are applied after it.
bool ScrollBox::event(QEvent *event)
{
    const bool result = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange)
        updateSteps();
    return result;
}

bool ScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    const bool result = QScrollArea::eventFilter(watched, event);
    // QScrollArea filters its content widget's events, so a zoomed page's resize arrives here.
    if (watched == widget() && event->type() == QEvent::Resize)
        updateSteps();
    return result;
}

void ScrollBox::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateSteps();
}

void ScrollBox::updateSteps()
{
    // Integer division truncates: 505 visible pixels give a page step of 454 and a line step of
    // 45.
    const QSize visible = viewport()->size();
    const int horizontalPage = pageStepFor(visible.width());
    const int verticalPage = pageStepFor(visible.height());
    horizontalScrollBar()->setPageStep(horizontalPage);
    horizontalScrollBar()->setSingleStep(incrementFor(horizontalPage));
    verticalScrollBar()->setPageStep(verticalPage);
    verticalScrollBar()->setSingleStep(incrementFor(verticalPage));
}

} // namespace galbures
