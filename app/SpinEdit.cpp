#include "SpinEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QValidator>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

namespace galbures {

namespace {

// Timing of a held arrow button: one step on the press, the first repeat
// after kRepeatDelayMs, then one every kRepeatIntervalMs.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

// Width of the arrow buttons, in device-independent pixels.
constexpr int kArrowWidth = 15;

// Size the field takes in the main window, in device-independent pixels.
constexpr QSize kDefaultSize(121, 22);

// What a screen reader calls the arrow buttons.
const char *const kUpName = "Augmenter";
const char *const kDownName = "Diminuer";

// Optional sign then one or more ASCII digits, nothing else: "+7", "-0012".
// Anything else, or a number outside the 32-bit range, does not convert.
// QString::toInt reads exactly that, save white space around the number.
std::optional<int> parseDecimal(const QString &text)
{
    bool converted = false;
    const int number = text.toInt(&converted);
    if (!converted || text.trimmed().size() != text.size())
        return std::nullopt;
    return number;
}

// The event loop's timer, precise: a coarse timer may fire early, and the
// repeat timing is part of the feel.
class EventLoopRepeatTimer final : public RepeatTimer {
public:
    EventLoopRepeatTimer()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The call may start the timer again, which replaces `m_expired`.
            const std::function<void()> expired = std::move(m_expired);
            m_expired = nullptr;
            if (expired)
                expired();
        });
    }

    void start(int delayMs, std::function<void()> expired) override
    {
        m_expired = std::move(expired);
        m_timer.start(delayMs);
    }

    void stop() override
    {
        m_timer.stop();
        m_expired = nullptr;
    }

private:
    QTimer m_timer;
    std::function<void()> m_expired;
};

} // namespace

// Strips from pasted, dropped or input-method text whatever could not have
// been typed, and beeps for it. Typed keys are refused before they get here.
class TypeableTextValidator : public QValidator {
public:
    explicit TypeableTextValidator(SpinEdit *field)
        : QValidator(field)
        , m_field(field)
    { }

    State validate(QString &input, int &pos) const override
    {
        QString kept;
        kept.reserve(input.size());
        int keptPos = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (m_field->isTypeable(input[i]))
                kept.append(input[i]);
            else if (i < pos)
                --keptPos;
        }
        if (kept.size() != input.size()) {
            input = kept;
            pos = keptPos;
            m_field->beep();
        }
        return Acceptable;
    }

private:
    SpinEdit *m_field;
};

SpinEdit::SpinEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_upButton(new QToolButton(this))
    , m_downButton(new QToolButton(this))
    , m_repeatTimer(std::make_unique<EventLoopRepeatTimer>())
{
    setValidator(new TypeableTextValidator(this));

    const auto initArrow = [this](QToolButton *button, Qt::ArrowType arrow, int direction) {
        button->setArrowType(arrow);
        button->setAccessibleName(QString::fromUtf8(direction > 0 ? kUpName : kDownName));
        // A press on an arrow gives the focus to the edit, its parent.
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        connect(button, &QToolButton::pressed, this, [this, direction] { pressArrow(direction); });
        connect(button, &QToolButton::released, this, &SpinEdit::releaseArrow);
    };
    initArrow(m_upButton, Qt::UpArrow, +1);
    initArrow(m_downButton, Qt::DownArrow, -1);

    connect(this, &QLineEdit::textChanged, this, &SpinEdit::onTextChanged);
    setText(QStringLiteral("0"));
    layoutArrows();
}

SpinEdit::~SpinEdit() = default;

void SpinEdit::setRepeatTimer(std::unique_ptr<RepeatTimer> timer)
{
    m_repeatTimer->stop();
    m_repeatTimer = std::move(timer);
}

int SpinEdit::value() const { return parseDecimal(text()).value_or(m_minValue); }

void SpinEdit::setValue(int value) { setText(QString::number(bounded(value))); }

// A step is told to assistive tools as a new value, as a spin box tells
// it; typed text is told as the text put in, by the line edit itself, so
// that a screen reader echoes the key and does not read the whole number
// again after each one.
void SpinEdit::stepBy(int steps)
{
    setValue(
        bounded(static_cast<long long>(value()) + static_cast<long long>(steps) * m_increment));
    QAccessibleValueChangeEvent event(this, value());
    QAccessible::updateAccessibility(&event);
}

QSize SpinEdit::sizeHint() const { return kDefaultSize; }

QSize SpinEdit::minimumSizeHint() const
{
    return QSize(kArrowWidth * 2, QLineEdit::minimumSizeHint().height());
}

int SpinEdit::bounded(long long value) const
{
    if (m_minValue != m_maxValue)
        value = std::clamp<long long>(value, std::min(m_minValue, m_maxValue),
                                      std::max(m_minValue, m_maxValue));
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool SpinEdit::isTypeable(QChar c) const
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
           QString(c) == locale().decimalPoint();
}

void SpinEdit::beep()
{
    QApplication::beep();
    emit beeped();
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        stepBy(1);
        event->accept();
        return;
    case Qt::Key_Down:
        stepBy(-1);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Swallowed: no default button of the window gets it.
        beep();
        event->accept();
        return;
    default:
        break;
    }

    // Shortcuts (Ctrl+V, Alt+letter...) and control characters such as
    // Backspace are not typing; the line edit deals with them.
    const QString typed = event->text();
    const bool typing =
        !typed.isEmpty() && typed.front().isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Alt (or Meta) with a key that no shortcut took: the line edit would
    // type it over the selection, where the validator strips it, leaving
    // the number erased. Ctrl+Alt stays, as AltGr on Windows.
    const Qt::KeyboardModifiers held = event->modifiers();
    const bool unansweredAlt = !typed.isEmpty() && typed.front().isPrint() &&
                               (held & (Qt::AltModifier | Qt::MetaModifier)) &&
                               !(held & Qt::ControlModifier);
    if (unansweredAlt || (typing && !std::all_of(typed.begin(), typed.end(),
                                                 [this](QChar c) { return isTypeable(c); }))) {
        beep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    // A context menu or a switch to another window does not leave the field.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        clampToBounds();
    QLineEdit::focusOutEvent(event);
}

void SpinEdit::clampToBounds()
{
    const std::optional<int> number = parseDecimal(text());
    if (number && bounded(*number) != *number)
        setValue(*number);
}

void SpinEdit::pressArrow(int direction)
{
    if (isReadOnly()) {
        beep();
        return;
    }
    m_repeatDirection = direction;
    stepBy(direction);
    m_repeatTimer->start(kRepeatDelayMs, [this] { repeatArrow(); });
}

void SpinEdit::repeatArrow()
{
    stepBy(m_repeatDirection);
    m_repeatTimer->start(kRepeatIntervalMs, [this] { repeatArrow(); });
}

void SpinEdit::releaseArrow() { m_repeatTimer->stop(); }

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    layoutArrows();
}

void SpinEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        layoutArrows();
}

void SpinEdit::layoutArrows()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const QRect inside = rect().adjusted(frame, frame, -frame, -frame);
    const int upHeight = inside.height() / 2;
    m_upButton->setGeometry(inside.right() + 1 - kArrowWidth, inside.top(), kArrowWidth, upHeight);
    m_downButton->setGeometry(inside.right() + 1 - kArrowWidth, inside.top() + upHeight,
                              kArrowWidth, inside.height() - upHeight);
    setTextMargins(0, 0, kArrowWidth, 0);
}

void SpinEdit::onTextChanged(const QString &text)
{
    // The validator's clean-up of a paste can report a text that ends up
    // unchanged; only real changes count.
    if (text == m_lastText)
        return;
    m_lastText = text;
    emit changed();
}

} // namespace galbures
