#pragma once

#include <QScrollArea>

namespace galbures {

// A scroll area whose bars step in proportion to the view: per
// axis, the page step is 9/10 of the visible extent and the line step
// (Increment) a tenth of that, about 9 % of the view, both recomputed
// whenever the view or its content changes size. The range is the content's
// far edge minus the visible extent, never below 0.
class ScrollBox final : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollBox(QWidget *parent = nullptr);

    // Line step of the vertical bar: what one wheel notch moves.
    int verticalIncrement() const;

    static constexpr int pageStepFor(int visibleExtent) { return visibleExtent * 9 / 10; }
    static constexpr int incrementFor(int pageStep) { return pageStep / 10; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateSteps();
};

} // namespace galbures
