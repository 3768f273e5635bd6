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
    // What a newly shown destination should keep, if it has it.
    struct Wanted {
        std::optional<QPageSize> size;
        QMarginsF margins;
        QString key;
        std::optional<int> resolution;
        std::optional<int> horizontalResolution;
        QString source;
    };

    void alignPrinterLabels();
    void listDestinations(const PrintDestination &current);
    void showDestination(const Wanted &wanted);
    void showPage(QWidget *page);
    void showState();
    void showQueue(const QString &name, const Wanted &wanted);
    void showPdfFile(const Wanted &wanted);
    void showPapers(std::vector<Paper> papers, int defaultIndex, const Wanted &wanted);
    void showResolutions(const std::vector<QueueResolution> &resolutions, int defaultIndex,
                         const Wanted &wanted);
    void showSources(const std::vector<QString> &sources, const QString &defaultSource,
                     const std::map<QString, QString> &ownNames, const Wanted &wanted);
    void clearQueueFacts();
    Wanted shownChoice() const;
    bool pdfFileChosen() const;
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
    // What the user wants beyond the destination shown.
    std::optional<int> m_keptResolution;
    std::optional<int> m_keptHorizontalResolution;
    QString m_keptSource;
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
