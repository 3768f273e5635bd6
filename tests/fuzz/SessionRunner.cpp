#include "SessionRunner.h"

#include "PdfFilePrintDestination.h"
#include "preview/PageView.h"
#include "RunTool.h"
#include "SpinEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>

namespace galbures::fuzz {

namespace {

constexpr int kWindowWaitMs = 5000;
constexpr int kPdfToTextWaitMs = 30000;

const std::array<const char *, kFieldCount> kFieldNames = {"SpinEdit1", "SpinEdit2", "SpinEdit3"};

std::string Text(const QString &text) { return text.toStdString(); }

bool IsError(const std::string &notice) { return notice.rfind("Erreur ! ", 0) == 0; }

// The key a keyboard reports with a typed character: for printable
// characters Qt's key code is the character's upper-case code point.
Qt::Key KeyOf(QChar c) { return static_cast<Qt::Key>(c.toUpper().unicode()); }

// The largest radius the sheet starts with: the minimum plus the whole
// number of steps that reaches or passes the maximum.
std::int64_t LargestRadius(std::int32_t low, std::int32_t high, std::int32_t step)
{
    const std::int64_t span = std::int64_t{high} - low;
    return low + (span + step - 1) / step * step;
}

std::string Joined(const std::vector<std::string> &texts)
{
    std::string joined;
    for (const std::string &text : texts)
        joined += (joined.empty() ? "\"" : ", \"") + text + "\"";
    return joined.empty() ? "none" : joined;
}

} // namespace

SessionRunner::SessionRunner(const PrintSetting &setting, const QString &pageDirectory,
                             Tally &tally)
    : m_setting(setting)
    , m_pageDirectory(pageDirectory)
    , m_tally(tally)
    , m_form(m_printer, m_sheet, m_notice)
    , m_previewInputs(m_form)
    , m_preview(m_printer, m_sheet, m_previewInputs, m_notice)
{
    choosePageFile();
    QGuiApplication::clipboard()->clear();
    m_form.setPreviewWindow(&m_preview);
    // The system's locale, which the fields take their decimal separator from.
    m_form.setLocale(QLocale(m_setting.locale));

    auto *print = m_form.findChild<QAbstractButton *>(QStringLiteral("Button1"));
    auto *preview = m_form.findChild<QAbstractButton *>(QStringLiteral("Button3"));
    // A button's released() comes just before its clicked(), and this
    // object's clicked() slot runs after the window's own, once the command
    // is over.
    connect(print, &QAbstractButton::released, this, &SessionRunner::beforePrint);
    connect(print, &QAbstractButton::clicked, this, &SessionRunner::afterPrint);
    connect(preview, &QAbstractButton::released, this, &SessionRunner::beforePreview);
    connect(preview, &QAbstractButton::clicked, this, &SessionRunner::afterPreview);
    qApp->installEventFilter(this);
}

SessionRunner::~SessionRunner()
{
    // The windows go down after this; their last events are not watched.
    qApp->removeEventFilter(this);
}

bool SessionRunner::open()
{
    m_form.show();
    return activate();
}

// QTest::qWaitForWindowActive() sleeps 10 ms between looks; the offscreen
// platform activates a window within a few rounds of events.
bool SessionRunner::activate()
{
    if (QApplication::activeWindow() == &m_form)
        return true;
    m_form.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != &m_form) {
        if (waited.elapsed() > kWindowWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void SessionRunner::fail(const char *property, const std::string &detail)
{
    if (!m_finding)
        m_finding = Finding{m_action, property, detail};
}

// Watches every window that opens: the preview is closed as soon as its
// modal loop runs; any other window (a message box for an error that
// escaped a command, a dialog) is a finding, and is closed too so the run
// goes on.
bool SessionRunner::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || window == &m_form || window->windowType() == Qt::ToolTip)
        return false;
    if (window == &m_preview) {
        QTimer::singleShot(0, &m_preview, [this] { m_preview.done(QDialog::Rejected); });
        return false;
    }
    std::string what = window->metaObject()->className();
    if (auto *box = qobject_cast<QMessageBox *>(window))
        what += " saying \"" + Text(box->text()) + "\"";
    fail("window", "a window opened: " + what);
    QTimer::singleShot(0, window, [window] {
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
    });
    return false;
}

void SessionRunner::perform(const UserAction &action, std::size_t index)
{
    m_action = index;
    ++m_tally.actions;
    // With no window manager nothing gives the main window back its
    // activation when the preview closes; the user would click it.
    if (!activate()) {
        fail("harness", "the main window cannot be activated");
        return;
    }
    using Kind = UserAction::Kind;
    switch (action.kind) {
    case Kind::Type:
        pressKey(KeyOf(action.text.front()), action.text, Qt::NoModifier);
        break;
    case Kind::Key: {
        const char ascii = QTest::keyToAscii(action.key);
        pressKey(action.key, ascii ? QString(QChar::fromLatin1(ascii)) : QString(),
                 action.modifiers);
        break;
    }
    case Kind::Paste:
        QGuiApplication::clipboard()->setText(action.text);
        pressKey(Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier);
        break;
    case Kind::ClickArrow: {
        QWidget *arrow = arrowOf(action.target, action.direction);
        click(arrow, arrow->rect().center());
        break;
    }
    case Kind::ClickField: {
        auto *field =
            m_form.findChild<SpinEdit *>(QString::fromLatin1(kFieldNames.at(action.target)));
        // Within the text, left of the arrow buttons.
        const int textWidth = std::max(1, field->width() - field->height());
        click(field, QPoint(2 + static_cast<int>(action.where * textWidth), field->height() / 2),
              action.twice);
        break;
    }
    case Kind::ClickRadio: {
        auto *radio = m_form.findChild<QWidget *>(
            action.target == 0 ? QStringLiteral("RadioButton1") : QStringLiteral("RadioButton2"));
        click(radio, radio->rect().center());
        break;
    }
    case Kind::Print:
    case Kind::Preview: {
        auto *button = m_form.findChild<QWidget *>(
            action.kind == Kind::Print ? QStringLiteral("Button1") : QStringLiteral("Button3"));
        click(button, button->rect().center());
        break;
    }
    }
    if (m_pendingPrint)
        fail("harness", "Imprimer was released without a click");
}

// Keys go to the widget with the keyboard focus, through the application
// as the window system's keys do, so shortcuts and Tab take their usual
// ways. (Sent to the window instead, each key would also repaint it.)
void SessionRunner::pressKey(Qt::Key key, const QString &text, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus) {
        fail("harness", "no widget has the keyboard focus");
        return;
    }
    // The printer set-up dialog is left alone: nothing may press its button.
    const bool pressesButton = key == Qt::Key_Space || key == Qt::Key_Select ||
                               key == Qt::Key_Return || key == Qt::Key_Enter;
    if (pressesButton && focus->objectName() == QLatin1String("Button2")) {
        ++m_tally.skippedKeys;
        return;
    }
    QTest::sendKeyEvent(QTest::Click, focus, key, text, modifiers);
}

void SessionRunner::click(QWidget *widget, QPoint where, bool twice)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, where);
    if (!twice)
        return;
    // For a widget QTest sends the double click event alone; a mouse sends
    // it in place of the second press, and then releases.
    QTest::mouseEvent(QTest::MouseDClick, widget, Qt::LeftButton, {}, where);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, where);
}

QWidget *SessionRunner::arrowOf(int field, int direction)
{
    auto *spin = m_form.findChild<SpinEdit *>(QString::fromLatin1(kFieldNames.at(field)));
    const Qt::ArrowType wanted = direction > 0 ? Qt::UpArrow : Qt::DownArrow;
    for (QToolButton *arrow : spin->findChildren<QToolButton *>())
        if (arrow->arrowType() == wanted)
            return arrow;
    return spin;
}

void SessionRunner::checkBounds(const char *command, std::int32_t minimum, std::int32_t maximum,
                                std::int32_t step)
{
    const auto outside = [](std::int32_t value, std::int32_t low, std::int32_t high) {
        return value < low || value > high;
    };
    if (outside(minimum, kRadiusLowest, kRadiusHighest) ||
        outside(maximum, kRadiusLowest, kRadiusHighest) || outside(step, kStepLowest, kStepHighest))
        fail("bounds", std::string(command) + " read minimum " + std::to_string(minimum) +
                           ", maximum " + std::to_string(maximum) + ", step " +
                           std::to_string(step));
}

// Runs as the click on "Imprimer" is delivered, after the button has taken
// the focus: the fields hold what the print command is about to read.
void SessionRunner::beforePrint()
{
    m_pendingPrint = Reading{m_form.minimumRadius(), m_form.maximumRadius(), m_form.step(),
                             m_form.millimetresChosen()};
    m_noticesBefore = m_notice.texts.size();
    // Nothing is left over from an earlier command: the command must write
    // the parameters afresh.
    m_sheet = SheetParameters{};
    choosePageFile();
}

// Each print has a file of its own, so that a page is known to come from
// that print.
void SessionRunner::choosePageFile()
{
    m_pagePath = QStringLiteral("%1/%2page-%3.pdf")
                     .arg(m_pageDirectory, m_setting.paper ? QString() : QStringLiteral("absent/"))
                     .arg(++m_pageNumber);
    m_printer.setDestination(test::PdfFilePrintDestination(m_pagePath, m_setting.layout));
}

void SessionRunner::afterPrint()
{
    ++m_tally.prints;
    if (!m_pendingPrint) {
        fail("harness", "Imprimer was clicked without being released");
        return;
    }
    const Reading read = *m_pendingPrint;
    m_pendingPrint.reset();
    m_printsRead.push_back(read);
    const std::vector<std::string> said(m_notice.texts.begin() +
                                            static_cast<std::ptrdiff_t>(m_noticesBefore),
                                        m_notice.texts.end());
    const bool printed = QFileInfo(m_pagePath).size() > 0;
    m_tally.pages += printed ? 1 : 0;
    m_tally.printMessages += static_cast<long>(said.size());

    checkBounds("Imprimer", read.minimum, read.maximum, read.step);
    const std::int32_t low = std::min(read.minimum, read.maximum);
    const std::int32_t high = std::max(read.minimum, read.maximum);
    if (read.minimum != 0 && read.maximum != 0 &&
        (m_sheet.MinRadius != low || m_sheet.MaxRadius != high || !(m_sheet.PixelsPerMm > 0)))
        fail("outcome", "Imprimer prepared minimum " + std::to_string(m_sheet.MinRadius) +
                            " and maximum " + std::to_string(m_sheet.MaxRadius) +
                            " from fields reading " + std::to_string(read.minimum) + " and " +
                            std::to_string(read.maximum));
    if (read.maximum < read.minimum && (said.empty() || said.front() != kReversedRadiiMessage))
        fail("outcome",
             "reversed radii printed without the exchange message; messages: " + Joined(said));
    const bool failed = std::any_of(said.begin(), said.end(), IsError);
    if (!printed && said.empty())
        fail("outcome", "Imprimer ended with neither a page nor a message");
    else if (!m_setting.paper) {
        m_tally.unwritablePrints += 1;
        if (printed || said.empty() || !IsError(said.back()))
            fail("outcome", "Imprimer to a file that cannot be written ended with" +
                                std::string(printed ? " a page" : "out a page") +
                                "; messages: " + Joined(said));
    } else if (failed)
        fail("outcome", "Imprimer failed on values within the fields' bounds" +
                            std::string(printed ? ", and still printed a page" : "") +
                            "; messages: " + Joined(said));
    else if (!printed)
        fail("outcome", "Imprimer printed no page; messages: " + Joined(said));
    if (m_printer.jobInProgress())
        fail("outcome", "Imprimer left a print job in progress");

    if (printed && m_setting.readLabels)
        checkPrintedLabel(read, m_pagePath);
    QFile::remove(m_pagePath);
}

// The page's first label is the largest radius: what reached paper is what
// the fields held.
void SessionRunner::checkPrintedLabel(const Reading &read, const QString &pdf)
{
#ifdef GALBURES_PDFTOTEXT
    test::ToolOptions options;
    options.timeoutMs = kPdfToTextWaitMs;
    const test::ToolRun pdftotext = test::TryTool(
        QStringLiteral(GALBURES_PDFTOTEXT),
        {QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")}, options);
    if (!pdftotext.ok()) {
        fail("harness", "pdftotext could not read " + Text(pdf) + ": " + pdftotext.report());
        return;
    }
    static const QRegularExpression label(QStringLiteral("Rayon = (-?\\d+) (cm|mm)"));
    const QRegularExpressionMatch first = label.match(QString::fromUtf8(pdftotext.out));
    const std::int64_t largest = LargestRadius(std::min(read.minimum, read.maximum),
                                               std::max(read.minimum, read.maximum), read.step);
    const std::string expected =
        "Rayon = " + std::to_string(largest) + (read.millimetres ? " mm" : " cm");
    const std::string found = first.hasMatch() ? Text(first.captured(0)) : "no label";
    ++m_tally.labelsRead;
    if (found != expected)
        fail("outcome", "the page starts with \"" + found + "\", not \"" + expected + "\"");
#else
    (void)read;
    (void)pdf;
#endif
}

void SessionRunner::beforePreview()
{
    m_previewInputs.forget();
    m_noticesBefore = m_notice.texts.size();
    m_previewPending = true;
}

void SessionRunner::afterPreview()
{
    ++m_tally.previews;
    if (!m_previewPending) {
        fail("harness", "the preview button was clicked without being released");
        return;
    }
    m_previewPending = false;
    const std::vector<std::string> said(m_notice.texts.begin() +
                                            static_cast<std::ptrdiff_t>(m_noticesBefore),
                                        m_notice.texts.end());
    m_tally.previewMessages += static_cast<long>(said.size());

    const auto &minimum = m_previewInputs.minimum();
    const auto &maximum = m_previewInputs.maximum();
    const auto &step = m_previewInputs.stepRead();
    if (!minimum || !maximum) {
        fail("outcome", "the preview did not read the radii; messages: " + Joined(said));
        return;
    }
    // The step is read only once the radii are accepted.
    checkBounds("the preview", *minimum, *maximum, step.value_or(kStepLowest));
    m_previewsRead.push_back(
        Reading{*minimum, *maximum, step.value_or(0), m_form.millimetresChosen()});

    const std::int32_t low = std::min(*minimum, *maximum);
    const std::int32_t high = std::max(*minimum, *maximum);
    const auto *view = m_preview.findChild<PageView *>(QStringLiteral("Image1"));
    const auto &page = view->page();
    const bool pictured = step && page && page->minimumRadius() == low &&
                          page->maximumRadius() == high && page->step() == *step &&
                          page->millimetresChosen() == m_form.millimetresChosen();
    m_tally.previewPictures += pictured ? 1 : 0;
    if (*maximum < *minimum && (said.empty() || said.front() != kReversedRadiiMessage))
        fail("outcome",
             "reversed radii previewed without the exchange message; messages: " + Joined(said));
    if (std::any_of(said.begin(), said.end(), IsError))
        fail("outcome",
             "the preview failed on values within the fields' bounds; messages: " + Joined(said));
    else if (!pictured)
        fail("outcome",
             "the preview shows no page of the fields' values; messages: " + Joined(said));
    if (m_preview.isVisible())
        fail("harness", "the preview stayed open");
    if (m_printer.jobInProgress())
        fail("outcome", "the preview left a print job in progress");
    if (!m_pagePath.isEmpty() && QFile::exists(m_pagePath))
        fail("outcome", "the preview wrote the print destination " + Text(m_pagePath));
}

} // namespace galbures::fuzz
