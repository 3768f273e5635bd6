#pragma once

#include "Printer.h"
#include "PrinterSetupDialog.h"
#include "QtPrintTo.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Acting on the printer set-up form as a user does, and reading what it shows.
namespace galbures::test {

// What the set-up form shows.
struct SetUpShown {
    QString destination, file, paper, resolution;
    bool landscape = false;
    bool operator==(const SetUpShown &o) const
    {
        return destination == o.destination && file == o.file && paper == o.paper &&
               resolution == o.resolution && landscape == o.landscape;
    }
};

inline void PrintTo(const SetUpShown &s, std::ostream *os)
{
    *os << '{' << s.destination.toStdString() << ", \"" << s.file.toStdString() << "\", "
        << s.paper.toStdString() << ", " << s.resolution.toStdString() << ", "
        << (s.landscape ? "Paysage" : "Portrait") << '}';
}

// A form's controls, found by name as a user finds them by their place.
struct DialogForm {
    explicit DialogForm(QDialog *dialog)
        : dialog(dialog)
    { }
    template <typename T>
    T *part(const char *name) const
    {
        T *found = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QDialog *dialog;
};

// The set-up form's controls, by name.
struct SetUpForm : DialogForm {
    using DialogForm::DialogForm;
    QComboBox *names() const { return part<QComboBox>("NameBox"); }
    QLineEdit *file() const { return part<QLineEdit>("FileEdit"); }
    QComboBox *papers() const { return part<QComboBox>("PaperSizeBox"); }
    QComboBox *resolutions() const { return part<QComboBox>("ResolutionBox"); }
    QComboBox *sources() const { return part<QComboBox>("PaperSourceBox"); }
    QLineEdit *state() const { return part<QLineEdit>("StateLine"); }
    QRadioButton *landscape() const { return part<QRadioButton>("LandscapeButton"); }
    QPushButton *ok() const { return buttons()->button(QDialogButtonBox::Ok); }
    QPushButton *cancel() const { return buttons()->button(QDialogButtonBox::Cancel); }
    QDialogButtonBox *buttons() const { return part<QDialogButtonBox>("Buttons"); }
    QPushButton *calibrate() const { return part<QPushButton>("CalibrateButton"); }
    QLabel *calibrationLine() const { return part<QLabel>("CalibrationLine"); }

    SetUpShown shown() const
    {
        return {names()->currentText(), file()->text(), papers()->currentText(),
                resolutions()->currentText(), landscape()->isChecked()};
    }
};

// The calibration dialog's controls, by name.
struct CalibrationForm : DialogForm {
    using DialogForm::DialogForm;
    QLabel *instructions() const { return part<QLabel>("Instructions"); }
    QPushButton *print() const { return part<QPushButton>("PrintButton"); }
    QLabel *horizontalLabel() const { return part<QLabel>("HorizontalLabel"); }
    QLineEdit *horizontal() const { return part<QLineEdit>("HorizontalEdit"); }
    QLabel *verticalLabel() const { return part<QLabel>("VerticalLabel"); }
    QLineEdit *vertical() const { return part<QLineEdit>("VerticalEdit"); }
    QLabel *calibration() const { return part<QLabel>("CalibrationLabel"); }
    QPushButton *erase() const { return part<QPushButton>("EraseButton"); }
    QDialogButtonBox *buttons() const { return part<QDialogButtonBox>("Buttons"); }
    QPushButton *ok() const { return buttons()->button(QDialogButtonBox::Ok); }
    QPushButton *cancel() const { return buttons()->button(QDialogButtonBox::Cancel); }
};

// Opens the set-up form with `button` and runs `act` on it; returns whether
// it came up. The form is left as `act` leaves it, and one left open fails
// the test, so an `act` that only reads closes it itself.
inline bool OpenSetUp(QAbstractButton *button, const std::function<void(const SetUpForm &)> &act)
{
    bool opened = false;
    WhenModalOpens<PrinterSetupDialog>([&](PrinterSetupDialog *dialog) {
        opened = true;
        act(SetUpForm(dialog));
    });
    Click(button);
    return opened;
}

inline void Choose(QComboBox *box, const QString &item)
{
    const int at = box->findText(item);
    ASSERT_GE(at, 0) << "no " << item.toStdString() << " in " << box->objectName().toStdString();
    box->setCurrentIndex(at);
}

inline void ReplaceText(QLineEdit *line, const QString &text)
{
    line->setFocus();
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, text);
}

// Whether two destinations say the same: queue or file, paper, orientation,
// resolution and source.
inline bool SameDestination(const PrintDestination &a, const PrintDestination &b)
{
    return a.kind == b.kind && a.name == b.name && a.layout.has_value() == b.layout.has_value() &&
           (!a.layout || (a.layout->isEquivalentTo(*b.layout) &&
                          a.layout->orientation() == b.layout->orientation())) &&
           a.resolution == b.resolution && a.source == b.source;
}

} // namespace galbures::test
