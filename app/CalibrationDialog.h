#pragma once

#include "Calibration.h"
#include "CalibrationPage.h"
#include "Printer.h"
#include "SheetInputs.h"

#include <QDialog>
#include <QPageLayout>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace Ui {
class CalibrationDialog;
}

class QLabel;

namespace galbures {

// Gives `label`, which shows a CalibrationText, the width of the widest
// such text and of `others` it may show, so that its window keeps one
// size whatever it shows. Its tool tip says what the factors' names mean.
void ReserveCalibrationTextWidth(QLabel &label, const QStringList &others = {});

// Calibrates one queue: prints the calibration page on it (its chosen
// paper and resolution), takes the two bars' lengths as measured on paper,
// and on OK stores nominal / measured for that queue; "Effacer
// l'étalonnage" returns the queue to none on OK. Nothing is stored before
// OK; Annuler and Escape leave the stored calibration as it was. When the
// settings cannot be written, OK says why and the dialog stays open with
// what was typed.
class CalibrationDialog : public QDialog {
    Q_OBJECT

public:
    // `destination` is a queue. Failures of the spooler while opening (no
    // such queue) go to `notice`; the dialog then prints nothing.
    CalibrationDialog(const PrintDestination &destination, UserNotice &notice,
                      QWidget *parent = nullptr);
    ~CalibrationDialog() override;

    const CalibrationBars &nominal() const { return m_nominal; }

    void accept() override;

private:
    void printPage();
    void erase();
    void showCurrent();
    // Writes the calibration or its erasure; false, once the user has been
    // told why, when the settings could not be written.
    bool write(const std::optional<Calibration> &calibration);
    // A field's length as typed: its millimetres, none when the field is
    // empty; or the French text that refuses what is no length of at most
    // two decimals.
    struct TypedLength {
        std::optional<double> mm;
        std::string refusal;
    };
    static TypedLength measured(const QString &text);

    std::unique_ptr<Ui::CalibrationDialog> m_ui;
    Printer m_printer;
    UserNotice &m_notice;
    QString m_queue;
    // How the bars lie on the paper: the page's orientation.
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    // "Effacer l'étalonnage" was pressed: the queue returns to none on OK.
    bool m_erasing = false;
    CalibrationBars m_nominal;
    CalibrationStore m_store;
};

} // namespace galbures
