#pragma once

// A fresh main window, as the program builds it, driven through the
// offscreen platform by a list of user actions, with every command it runs
// watched: what the print and the preview read from the fields, and how
// each of them ended.

#include "UserActions.h"

#include "Printer.h"
#include "SheetInputs.h"
#include "SheetParameters.h"
#include "Unit1.h"
#include "preview/Unit2.h"
#include "WindowFakes.h"

#include <QObject>
#include <QPageLayout>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace galbures::fuzz {

inline constexpr std::int32_t kRadiusLowest = 1;
inline constexpr std::int32_t kRadiusHighest = 10000;
inline constexpr std::int32_t kStepLowest = 1;
inline constexpr std::int32_t kStepHighest = 1000;

// A property that did not hold, and the action during which it broke.
struct Finding {
    std::size_t action = 0; // index into the session
    std::string property;   // "bounds", "outcome", "window" or "harness": what shrinking keeps
    std::string detail;
};

// Where the session's prints go. A page costs as much as its labels: a
// sheet of 1 to 10000 by 1 measures 10000 of them. Without paper the prints
// go to a PDF file in a folder that does not exist, so each one reads the
// fields and checks the radii, then fails before drawing, with a message.
struct PrintSetting {
    bool paper = true;
    QPageLayout layout;
    bool readLabels = false; // read the printed page's first label back
    QString locale;          // the system's locale, which sets the decimal separator
};

// Counts over all sessions, for the closing summary.
struct Tally {
    long sessions = 0;
    long actions = 0;
    long prints = 0;
    long pages = 0;
    long printMessages = 0;
    long unwritablePrints = 0;
    long previews = 0;
    long previewPictures = 0;
    long previewMessages = 0;
    long labelsRead = 0;
    long skippedKeys = 0;
};

using test::RecordingNotice;

// What the preview reads from the window, passed on unchanged and
// remembered: the preview is given this instead of the window itself.
class RecordingInputs final : public SheetInputs {
public:
    explicit RecordingInputs(const SheetInputs &window)
        : m_window(window)
    { }

    std::int32_t minimumRadius() const override
    {
        return keep(m_minimum, m_window.minimumRadius());
    }
    std::int32_t maximumRadius() const override
    {
        return keep(m_maximum, m_window.maximumRadius());
    }
    std::int32_t step() const override { return keep(m_step, m_window.step()); }
    bool millimetresChosen() const override { return m_window.millimetresChosen(); }

    void forget() { m_minimum = m_maximum = m_step = std::nullopt; }
    const std::optional<std::int32_t> &minimum() const { return m_minimum; }
    const std::optional<std::int32_t> &maximum() const { return m_maximum; }
    const std::optional<std::int32_t> &stepRead() const { return m_step; }

private:
    static std::int32_t keep(std::optional<std::int32_t> &slot, std::int32_t value)
    {
        slot = value;
        return value;
    }

    const SheetInputs &m_window;
    mutable std::optional<std::int32_t> m_minimum;
    mutable std::optional<std::int32_t> m_maximum;
    mutable std::optional<std::int32_t> m_step;
};

class SessionRunner final : public QObject {
public:
    // Pages go to files in `pageDirectory`, removed once checked. Nothing
    // is shared with earlier sessions: the printer is the runner's own and
    // the clipboard starts empty.
    SessionRunner(const PrintSetting &setting, const QString &pageDirectory, Tally &tally);
    ~SessionRunner() override;

    // Shows the window and waits until it is active, as at start-up.
    bool open();
    // Performs one action, then checks what the commands it ran did.
    void perform(const UserAction &action, std::size_t index);
    const std::optional<Finding> &finding() const { return m_finding; }

    TForm1 &form() { return m_form; }
    const RecordingNotice &notice() const { return m_notice; }
    const SheetParameters &sheet() const { return m_sheet; }

    // What the last print read, as the window held it when the click ran.
    struct Reading {
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        std::int32_t step = 0;
        bool millimetres = false;
    };
    const std::vector<Reading> &printsRead() const { return m_printsRead; }
    const std::vector<Reading> &previewsRead() const { return m_previewsRead; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool activate();
    void fail(const char *property, const std::string &detail);
    void pressKey(Qt::Key key, const QString &text, Qt::KeyboardModifiers modifiers);
    void click(QWidget *widget, QPoint where, bool twice = false);
    QWidget *arrowOf(int field, int direction);

    void choosePageFile();
    void beforePrint();
    void afterPrint();
    void checkPrintedLabel(const Reading &read, const QString &pdf);
    void beforePreview();
    void afterPreview();
    void checkBounds(const char *command, std::int32_t minimum, std::int32_t maximum,
                     std::int32_t step);

    PrintSetting m_setting;
    QString m_pageDirectory;
    Tally &m_tally;

    Printer m_printer;
    RecordingNotice m_notice;
    SheetParameters m_sheet;
    TForm1 m_form;
    RecordingInputs m_previewInputs;
    TForm2 m_preview;

    std::size_t m_action = 0;
    std::optional<Finding> m_finding;

    std::optional<Reading> m_pendingPrint;
    std::size_t m_noticesBefore = 0;
    QString m_pagePath;
    int m_pageNumber = 0;
    bool m_previewPending = false;
    std::vector<Reading> m_printsRead;
    std::vector<Reading> m_previewsRead;
};

} // namespace galbures::fuzz
