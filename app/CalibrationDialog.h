#pragma once

#include "Calibration.h"
#include "CalibrationPage.h"
#include "Printer.h"
#include "SheetInputs.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class CalibrationDialog;
}

namespace galbures {

// Calibrates one queue: prints the calibration page on it (its chosen
// paper and resolution), takes the two bars' lengths as measured on paper,
// and on OK stores nominal / measured for that queue. "Effacer
// l'étalonnage" returns the queue to none at once.
class CalibrationDialog : public QDialog {
    Q_OBJECT

public:
    // `destination` is a queue. Failures of the spooler while opening (no
    // such queue) go to `notice`; the dialog then prints nothing.
    CalibrationDialog(const PrintDestination &destination, UserNotice &notice,
                      QWidget *parent = nullptr);
    ~CalibrationDialog() override;

    Ui::CalibrationDialog &ui() { return *m_ui; }
    const CalibrationBars &nominal() const { return m_nominal; }

    void accept() override;

private:
    void printPage();
    void erase();
    void showCurrent();
    // The field's value in millimetres; none when it is empty.
    static std::optional<double> measured(const QString &text);

    std::unique_ptr<Ui::CalibrationDialog> m_ui;
    Printer m_printer;
    UserNotice &m_notice;
    QString m_queue;
    bool m_landscape = false;
    CalibrationBars m_nominal;
    CalibrationStore m_store;
};

} // namespace galbures
