#pragma once

#include "PrinterSetupDialog.h"
#include "QueueSource.h"
#include "SheetInputs.h"
#include "SheetParameters.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TForm1;
}

namespace galbures {

class Printer;
class TForm2;

// The parameter window: minimum, maximum and step of the radii, the unit,
// and the print, printer set-up and preview commands. It is also what the
// sheet reads its parameters from.
class TForm1 : public QWidget, public SheetInputs {
    Q_OBJECT

public:
    TForm1(Printer &printer, SheetParameters &sheet, UserNotice &notice, QWidget *parent = nullptr);
    ~TForm1() override;

    void setPreviewWindow(TForm2 *preview);

    std::int32_t minimumRadius() const override;
    std::int32_t maximumRadius() const override;
    std::int32_t step() const override;
    bool millimetresChosen() const override;

    void SpinEdit3Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scaleToScreen();
    void showWholeNotes();
    void keepOnlyCheckedRadioInTabChain();
    void describeUnit();

    std::unique_ptr<Ui::TForm1> m_ui;
    Printer &m_printer;
    SheetParameters &m_sheet;
    UserNotice &m_notice;
    TForm2 *m_preview = nullptr;
    // Where the printer set-up learns of printers.
    SpoolerQueueSource m_queues;
    // What the confirmed set-up forms of the run chose for each destination.
    PrinterSetupDialog::Choices m_setUpChoices;
    bool m_shownOnce = false;
};

// Shows an error that escaped a command in the platform's error box, so the
// program goes on running.
void ShowEscapedError(QWidget *parent, const QString &message);

} // namespace galbures
