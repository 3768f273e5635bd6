#pragma once

#include <QLineEdit>

#include <functional>
#include <memory>

class QToolButton;

namespace galbures {

// Paces a held arrow button: the field asks for one call after a delay, and
// asks again from that call, until the button is released. The field comes
// with a timer of the event loop; a test may hand it one it fires by hand.
class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;
    // Calls `expired` once, `delayMs` from now, unless stopped or started
    // again first.
    virtual void start(int delayMs, std::function<void()> expired) = 0;
    virtual void stop() = 0;
};

// A line edit for a whole number with a pair of up and down arrow buttons at
// its right end.
//
// Unlike QSpinBox, the text is free: the user may type 20000 into a field
// bounded by 10000, and value() reports 20000 until the field loses the focus,
// when a number outside [minValue, maxValue] is rewritten as the nearest bound.
// Text that is not a number (empty, a lone sign, a decimal separator, an
// overflow) is left as it is and reads as minValue.
//
// Only ASCII digits, "+", "-" and the locale's decimal separator can be typed;
// any other character, and Enter, is discarded with a beep. Text that comes
// otherwise (paste, drop, input method, setText()) keeps only those
// characters, with one beep when anything was left out.
//
// When minValue == maxValue (the default, both 0) the field has no bounds:
// stepping and leaving the field then clamp nothing.
class SpinEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int increment READ increment WRITE setIncrement)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY changed USER true)

public:
    explicit SpinEdit(QWidget *parent = nullptr);
    ~SpinEdit() override;

    // The text read as a signed 32-bit decimal integer, not clamped;
    // minValue when the text does not convert.
    int value() const;
    // Writes the text, clamped to the bounds.
    void setValue(int value);

    // Changing a bound never rewrites the text.
    int minValue() const { return m_minValue; }
    void setMinValue(int value) { m_minValue = value; }
    int maxValue() const { return m_maxValue; }
    void setMaxValue(int value) { m_maxValue = value; }

    // What one arrow press adds to value(); 1 unless changed.
    int increment() const { return m_increment; }
    void setIncrement(int value) { m_increment = value; }

    // As one press of the up (steps > 0) or down arrow, |steps| times over.
    void stepBy(int steps);

    // Replaces what paces a held arrow button.
    void setRepeatTimer(std::unique_ptr<RepeatTimer> timer);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Once for every actual change of the text: typing, pasting, stepping,
    // the rewrite on losing the focus and setValue()/setText().
    void changed();
    // Emitted with every beep (QApplication::beep()) for a refused key,
    // refused pasted characters, or an arrow on a read-only field.
    void beeped();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TypeableTextValidator;

    bool isTypeable(QChar c) const;
    void beep();
    void clampToBounds();
    int bounded(long long value) const;
    void pressArrow(int direction);
    void repeatArrow();
    void releaseArrow();
    void layoutArrows();
    void onTextChanged(const QString &text);

    int m_minValue = 0;
    int m_maxValue = 0;
    int m_increment = 1;

    QToolButton *m_upButton;
    QToolButton *m_downButton;
    std::unique_ptr<RepeatTimer> m_repeatTimer;
    int m_repeatDirection = 0;
    QString m_lastText;
};

} // namespace galbures
