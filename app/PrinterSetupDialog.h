#pragma once

#include "MessageBoxNotice.h"
#include "Printer.h"
#include "QueueFacts.h"

#include <QDialog>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class PrinterSetupDialog;
}

namespace galbures {

class QueueSource;

// The printer set-up form: a destination (a spooler queue or a PDF file),
// its paper, the orientation and the resolution. Opens on the destination
// it is given and hands back what the user chose; it changes nothing itself.
class PrinterSetupDialog : public QDialog {
    Q_OBJECT

public:
    PrinterSetupDialog(QueueSource &queues, const PrintDestination &current,
                       QWidget *parent = nullptr);
    ~PrinterSetupDialog() override;

    // What the user chose for one destination: its paper, resolution,
    // source and orientation, each none (empty) until chosen there, when the
    // destination's own default (portrait) is shown.
    struct Choice {
        std::optional<QPageSize> size;
        QMarginsF margins;
        QString key;
        std::optional<int> resolution;
        std::optional<int> horizontalResolution;
        QString source;
        QString file; // the PDF file's path as typed
        std::optional<QPageLayout::Orientation> orientation;
    };
    // The choices of a run, by queue name as the spooler spells it; the PDF
    // file's under an empty name.
    using Choices = std::map<QString, Choice>;

    // Choices made in earlier confirmed forms of the run: each destination
    // shows its own when chosen in "Nom", never another's. The destination
    // the form opened on keeps what it was given.
    void keepChoices(const Choices &earlier);
    // Every destination's choices, the ones made in this form included.
    const Choices &choices() const { return m_choices; }

    // The destination as the form shows it now.
    PrintDestination chosen() const;
    // Where the calibration's messages go; the platform's message box
    // unless set.
    void setNotice(UserNotice &notice) { m_notice = &notice; }

    // Confirms only a PDF file that can be written, and one that is there
    // already once its replacing is confirmed; the form stays open otherwise.
    void accept() override;

private:
    // A paper the form offers, with what the printer can print on it.
    struct Paper {
        QString key;
        QString label;
        QPageSize size;
        QMarginsF margins; // millimetres
    };
    void alignPrinterLabels();
    bool listDestinations(const PrintDestination &current);
    QString shownKey() const;
    void keepShownPaper();
    void keepShownResolution();
    int listRoom(double share) const;
    void showDestination(const Choice &wanted);
    void showPage(QWidget *page);
    void showState();
    void showQueue(const QString &name, const Choice &wanted);
    void showPdfFile(const Choice &wanted);
    void showPapers(std::vector<Paper> papers, int defaultIndex, const Choice &wanted);
    void showResolutions(const std::vector<QueueResolution> &resolutions, int defaultIndex,
                         const Choice &wanted);
    void showSources(const std::vector<QString> &sources, const QString &defaultSource,
                     const std::map<QString, QString> &ownNames, const Choice &wanted);
    void clearQueueFacts();
    Choice shownChoice() const;
    bool pdfFileChosen() const;
    double fileMarginAt(int index) const;
    QPageLayout::Orientation orientation() const;
    void showOrientation();
    void browseForFile();
    void allowConfirming();
    void showCalibration();
    void calibrate();
    bool pdfFileConfirmed();

    std::unique_ptr<Ui::PrinterSetupDialog> m_ui;
    QueueSource &m_queues;
    std::vector<Paper> m_papers;
    std::vector<QueueResolution> m_resolutions;
    Choices m_choices;
    // Why the spooler could not list its queues; empty when it did.
    QString m_listingFailure;
    bool m_factsRead = false;
    // A file whose replacing needs no question: the one already chosen, or
    // one the file chooser asked about.
    QString m_replaceAsked;
    MessageBoxNotice m_messageBox;
    UserNotice *m_notice = &m_messageBox;
};

} // namespace galbures
