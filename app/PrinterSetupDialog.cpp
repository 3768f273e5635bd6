#include "PrinterSetupDialog.h"

#include "CalibrationDialog.h"
#include "ChoiceNames.h"
#include "PageSetup.h"
#include "PdfFileChooser.h"
#include "PdfFilePath.h"
#include "PrintResolution.h"
#include "QueueSource.h"
#include "ui_PrinterSetupDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

namespace galbures {

namespace {

const char *const kPdfFileEntry = "Fichier PDF";
const char *const kResolutionText = "%1 ppp";
const char *const kUnevenResolutionText = "%1 × %2 ppp";
const char *const kStateText = "%1, %2";
const char *const kIdle = "Prête";
const char *const kPrinting = "En cours d'impression";
const char *const kStopped = "Arrêtée";
const char *const kAccepting = "accepte les travaux";
const char *const kNotAccepting = "n'accepte pas de travaux";
const char *const kStateReasonText = "%1\u00a0: %2"; // the state, then the queue's reason
const char *const kReasonSeparator = ", ";
const char *const kDriverUnread = "Pilote non lu à temps\u00a0: bacs sous leur nom générique";

// What a PDF file can be written on and at.
const QPageSize::PageSizeId kPdfPapers[] = {
    QPageSize::A3,     QPageSize::A4,      QPageSize::A5,        QPageSize::A6,
    QPageSize::B4,     QPageSize::B5,      QPageSize::Letter,    QPageSize::Legal,
    QPageSize::Ledger, QPageSize::Tabloid, QPageSize::Executive,
};
constexpr QPageSize::PageSizeId kPdfDefaultPaper = QPageSize::A4;
const int kPdfResolutions[] = {300, 600, kPdfFileResolution};

// Printers round their margins differently in different units.
constexpr double kMarginSlackMm = 0.05;
// Side of the square the page picture is drawn in.
constexpr int kPictureSide = 48;

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

QString entryLabel(const QueueEntry &entry)
{
    if (entry.info.isEmpty() || entry.info == entry.name)
        return entry.name;
    return QStringLiteral("%1 (%2)").arg(entry.info, entry.name);
}

// The queue's own words on why it is stopped or refuses jobs: its state
// message, else its state reasons; none for a queue at work.
QString stateReason(const QueueFacts &facts)
{
    if (facts.state != QueueState::Stopped && facts.acceptingJobs)
        return {};
    if (!facts.stateMessage.isEmpty())
        return facts.stateMessage.simplified();
    const QStringList reasons(facts.stateReasons.begin(), facts.stateReasons.end());
    return reasons.join(text(kReasonSeparator));
}

QString stateText(const QueueFacts &facts)
{
    const char *state = kIdle;
    if (facts.state == QueueState::Printing)
        state = kPrinting;
    else if (facts.state == QueueState::Stopped)
        state = kStopped;
    const QString shown =
        text(kStateText).arg(text(state), text(facts.acceptingJobs ? kAccepting : kNotAccepting));
    const QString reason = stateReason(facts);
    return reason.isEmpty() ? shown : text(kStateReasonText).arg(shown, reason);
}

QString resolutionText(const QueueResolution &resolution)
{
    if (resolution.horizontal == resolution.vertical || resolution.horizontal <= 0)
        return text(kResolutionText).arg(resolution.vertical);
    return text(kUnevenResolutionText).arg(resolution.horizontal).arg(resolution.vertical);
}

bool sameMargins(const QMarginsF &a, const QMarginsF &b)
{
    return std::abs(a.left() - b.left()) < kMarginSlackMm &&
           std::abs(a.top() - b.top()) < kMarginSlackMm &&
           std::abs(a.right() - b.right()) < kMarginSlackMm &&
           std::abs(a.bottom() - b.bottom()) < kMarginSlackMm;
}

// A4-shaped sheet with a folded corner and a few lines of writing, upright
// or lying, so the choice of orientation shows at a glance.
QPixmap pagePicture(QPageLayout::Orientation orientation, const QPalette &palette, qreal ratio)
{
    QPixmap picture(QSize(kPictureSide, kPictureSide) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);

    const double longSide = kPictureSide - 4.0;
    const double shortSide = longSide / std::sqrt(2.0);
    const QSizeF page = orientation == QPageLayout::Portrait ? QSizeF(shortSide, longSide)
                                                             : QSizeF(longSide, shortSide);
    const QRectF sheet(
        QPointF((kPictureSide - page.width()) / 2, (kPictureSide - page.height()) / 2), page);
    const double fold = std::min(page.width(), page.height()) / 4;

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::WindowText), 1.0));
    painter.setBrush(palette.color(QPalette::Base));
    const QPolygonF outline{sheet.topLeft(), sheet.topRight() - QPointF(fold, 0),
                            sheet.topRight() + QPointF(0, fold), sheet.bottomRight(),
                            sheet.bottomLeft()};
    painter.drawPolygon(outline);
    painter.drawPolyline(QPolygonF{sheet.topRight() - QPointF(fold, 0),
                                   sheet.topRight() + QPointF(-fold, fold),
                                   sheet.topRight() + QPointF(0, fold)});
    painter.setPen(QPen(palette.color(QPalette::Mid), 1.0));
    const double inset = fold / 2 + 1;
    for (double y = sheet.top() + fold + inset; y < sheet.bottom() - inset; y += 4)
        painter.drawLine(QPointF(sheet.left() + inset, y), QPointF(sheet.right() - inset, y));
    return picture;
}

} // namespace

PrinterSetupDialog::PrinterSetupDialog(QueueSource &queues, const PrintDestination &current,
                                       QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PrinterSetupDialog>())
    , m_queues(queues)
{
    m_ui->setupUi(this);
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("O&K"));
    m_ui->Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Ann&uler"));
    alignPrinterLabels();
    // One width for the calibration's line, whatever it says; the room
    // left over is the line's, not the button's.
    ReserveCalibrationTextWidth(*m_ui->CalibrationLine);
    m_ui->PrinterExtras->setStretchFactor(m_ui->CalibrationLine, 1);

    if (current.layout && current.layout->orientation() == QPageLayout::Landscape)
        m_ui->LandscapeButton->setChecked(true);
    else
        m_ui->PortraitButton->setChecked(true);
    showOrientation();
    connect(m_ui->PortraitButton, &QRadioButton::toggled, this, [this] { showOrientation(); });

    // A PDF file keeps the margins it was given, when the list has them.
    if (current.kind == PrintDestination::Kind::PdfFile && current.layout) {
        const double given = current.layout->margins(QPageLayout::Millimeter).left();
        for (int i = 0; i < m_ui->FileMarginBox->count(); ++i)
            if (std::abs(fileMarginAt(i) - given) < kMarginSlackMm)
                m_ui->FileMarginBox->setCurrentIndex(i);
    }

    listDestinations(current);
    Wanted wanted;
    if (current.layout) {
        wanted.size = current.layout->pageSize();
        wanted.margins = current.layout->margins(QPageLayout::Millimeter);
    }
    m_keptResolution = current.resolution;
    m_keptHorizontalResolution = current.horizontalResolution;
    m_keptSource = current.source;
    wanted.resolution = m_keptResolution;
    wanted.horizontalResolution = m_keptHorizontalResolution;
    wanted.source = m_keptSource;
    showDestination(wanted);

    // The paper, the resolution and the source are the user's, and stay when
    // the new destination has them. A resolution or a source stays wanted
    // through destinations that lack it, until the user picks another.
    connect(m_ui->NameBox, &QComboBox::currentIndexChanged, this, [this] {
        Wanted wanted = shownChoice();
        wanted.resolution = m_keptResolution;
        wanted.horizontalResolution = m_keptHorizontalResolution;
        wanted.source = m_keptSource;
        showDestination(wanted);
    });
    connect(m_ui->ResolutionBox, &QComboBox::currentIndexChanged, this, [this] {
        const Wanted shown = shownChoice();
        m_keptResolution = shown.resolution;
        m_keptHorizontalResolution = shown.horizontalResolution;
    });
    connect(m_ui->PaperSourceBox, &QComboBox::currentIndexChanged, this,
            [this] { m_keptSource = shownChoice().source; });
    connect(m_ui->FileEdit, &QLineEdit::textChanged, this, [this] { allowConfirming(); });
    connect(m_ui->BrowseButton, &QPushButton::clicked, this, [this] { browseForFile(); });
    connect(m_ui->CalibrateButton, &QPushButton::clicked, this, [this] { calibrate(); });
}

PrinterSetupDialog::~PrinterSetupDialog() = default;

// The printer's lines sit in three forms (its name, a queue's facts, the
// file): one width for their labels lines their fields up.
void PrinterSetupDialog::alignPrinterLabels()
{
    const QList<QLabel *> labels = {m_ui->NameLabel,      m_ui->StateLabel,   m_ui->TypeLabel,
                                    m_ui->LocationLabel,  m_ui->CommentLabel, m_ui->FileLabel,
                                    m_ui->FileMarginLabel};
    int widest = 0;
    for (const QLabel *label : labels)
        widest = std::max(widest, label->sizeHint().width());
    for (QLabel *label : labels)
        label->setMinimumWidth(widest);
}

// Every queue, then the PDF file, with the current destination shown. A
// spooler that does not answer leaves the PDF file, as no printer does, and
// its failure for the "État" line.
void PrinterSetupDialog::listDestinations(const PrintDestination &current)
{
    std::vector<QueueEntry> entries;
    try {
        entries = m_queues.queues();
    } catch (const std::exception &error) {
        entries.clear();
        m_listingFailure = QString::fromUtf8(error.what());
    }

    QComboBox &names = *m_ui->NameBox;
    int shown = -1;
    int systemDefault = -1;
    for (const QueueEntry &entry : entries) {
        names.addItem(entryLabel(entry), entry.name);
        const int at = names.count() - 1;
        if (entry.isDefault) {
            QFont marked = names.font();
            marked.setBold(true);
            names.setItemData(at, marked, Qt::FontRole);
            if (systemDefault < 0)
                systemDefault = at;
        }
        // A default queue that the printer already prints on is named;
        // queue names are matched without regard to case, as by the spooler.
        if (current.kind != PrintDestination::Kind::PdfFile && !current.name.isEmpty() &&
            entry.name.compare(current.name, Qt::CaseInsensitive) == 0 && shown < 0)
            shown = at;
    }
    names.addItem(text(kPdfFileEntry));
    const int pdfFile = names.count() - 1;

    if (current.kind == PrintDestination::Kind::PdfFile) {
        shown = pdfFile;
        m_ui->FileEdit->setText(current.name);
        m_replaceAsked = PdfFilePath(current.name);
    } else if (shown < 0) {
        // The default queue, or a chosen one that has gone since.
        shown = systemDefault >= 0 ? systemDefault : pdfFile;
    }
    names.setCurrentIndex(shown);
}

// The PDF file's margin an entry of the list names: "6,35 mm".
double PrinterSetupDialog::fileMarginAt(int index) const
{
    QString text = m_ui->FileMarginBox->itemText(index);
    text.truncate(text.indexOf(QChar(0x00a0)));
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

bool PrinterSetupDialog::pdfFileChosen() const
{
    return m_ui->NameBox->currentIndex() == m_ui->NameBox->count() - 1;
}

void PrinterSetupDialog::showDestination(const Wanted &wanted)
{
    if (pdfFileChosen())
        showPdfFile(wanted);
    else
        showQueue(m_ui->NameBox->currentData().toString(), wanted);
    showState();
    allowConfirming();
    showCalibration();
}

// A queue's state; on the PDF file, only why no queue is listed.
void PrinterSetupDialog::showState()
{
    const bool pdfFile = pdfFileChosen();
    if (pdfFile) {
        m_ui->StateLine->setText(m_listingFailure);
        m_ui->StateLine->setCursorPosition(0);
    }
    m_ui->NameForm->setRowVisible(m_ui->StateLine, !pdfFile || !m_listingFailure.isEmpty());
    // A queue's reason may not fit on the line.
    m_ui->StateLine->setToolTip(m_ui->StateLine->text());
}

// A PDF file is no printer to calibrate; a queue whose facts could not be
// read has no paper to print the page on.
void PrinterSetupDialog::showCalibration()
{
    const bool queue = !pdfFileChosen() && m_factsRead;
    m_ui->CalibrateButton->setEnabled(queue);
    m_ui->CalibrationLine->setText(CalibrationText(
        queue ? CalibrationStore().find(m_ui->NameBox->currentData().toString()) : std::nullopt));
}

// On the queue, paper, orientation and resolution shown now.
void PrinterSetupDialog::calibrate()
{
    CalibrationDialog dialog(chosen(), *m_notice, this);
    dialog.exec();
    showCalibration();
}

// The form is as tall as the destination shown needs, not as its tallest
// page: the pages not shown count for no height.
void PrinterSetupDialog::showPage(QWidget *page)
{
    QStackedWidget &pages = *m_ui->DestinationPages;
    for (int i = 0; i < pages.count(); ++i) {
        QWidget *each = pages.widget(i);
        each->setSizePolicy(QSizePolicy::Preferred,
                            each == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    pages.setCurrentWidget(page);
}

void PrinterSetupDialog::showQueue(const QString &name, const Wanted &wanted)
{
    showPage(m_ui->QueuePage);
    QueueFacts facts;
    try {
        facts = m_queues.facts(name);
    } catch (const std::exception &error) {
        clearQueueFacts();
        m_ui->StateLine->setText(QString::fromUtf8(error.what()));
        m_ui->StateLine->setCursorPosition(0);
        return;
    }
    m_factsRead = true;

    const std::pair<QLineEdit *, QString> lines[] = {{m_ui->StateLine, stateText(facts)},
                                                     {m_ui->TypeLine, facts.makeAndModel},
                                                     {m_ui->LocationLine, facts.location},
                                                     {m_ui->CommentLine, facts.info}};
    for (const auto &[line, value] : lines) {
        line->setText(value);
        line->setCursorPosition(0);
    }

    std::vector<Paper> papers;
    for (const QueuePaper &paper : facts.papers)
        papers.push_back({paper.key, PaperName(paper.size, paper.key), paper.size, paper.margins});
    showPapers(std::move(papers), facts.defaultPaper, wanted);
    showResolutions(facts.resolutions, facts.defaultResolution, wanted);
    showSources(facts.sources, facts.defaultSource, facts.sourceNames, wanted);
    m_ui->DriverNote->setText(text(kDriverUnread));
    m_ui->DriverNote->setVisible(facts.driverUnread);
}

void PrinterSetupDialog::showPdfFile(const Wanted &wanted)
{
    showPage(m_ui->FilePage);
    m_factsRead = true;
    m_ui->DriverNote->hide();

    std::vector<Paper> papers;
    int defaultPaper = 0;
    for (const QPageSize::PageSizeId id : kPdfPapers) {
        const QPageSize size(id);
        if (id == kPdfDefaultPaper)
            defaultPaper = static_cast<int>(papers.size());
        papers.push_back({size.key(), PaperName(size), size, QMarginsF()});
    }
    showPapers(std::move(papers), defaultPaper, wanted);

    std::vector<QueueResolution> resolutions;
    int defaultResolution = 0;
    for (const int dpi : kPdfResolutions) {
        if (dpi == kPdfFileResolution)
            defaultResolution = static_cast<int>(resolutions.size());
        resolutions.push_back({dpi, dpi});
    }
    showResolutions(resolutions, defaultResolution, wanted);
    showSources({}, QString(), {}, wanted);
}

void PrinterSetupDialog::clearQueueFacts()
{
    m_factsRead = false;
    m_ui->DriverNote->hide();
    for (QLineEdit *line : {m_ui->StateLine, m_ui->TypeLine, m_ui->LocationLine, m_ui->CommentLine})
        line->clear();
    showPapers({}, -1, Wanted());
    showResolutions({}, -1, Wanted());
    showSources({}, QString(), {}, Wanted());
}

// The wanted paper when the destination has it: the same one by name, else
// one of the same size and margins, else of the same size; its default
// otherwise.
void PrinterSetupDialog::showPapers(std::vector<Paper> papers, int defaultIndex,
                                    const Wanted &wanted)
{
    // A printer may offer one size twice (with and without borders): its
    // own names tell them apart.
    std::map<QString, int> seen;
    for (Paper &paper : papers)
        if (seen[paper.label]++ > 0)
            paper.label = QStringLiteral("%1 (%2)").arg(paper.label, paper.key);

    int shown = -1;
    if (wanted.size) {
        const auto find = [&](auto matches) {
            for (std::size_t i = 0; i < papers.size(); ++i)
                if (papers[i].size.isEquivalentTo(*wanted.size) && matches(papers[i]))
                    return static_cast<int>(i);
            return -1;
        };
        shown = find([&](const Paper &p) { return !wanted.key.isEmpty() && p.key == wanted.key; });
        if (shown < 0)
            shown = find([&](const Paper &p) { return sameMargins(p.margins, wanted.margins); });
        if (shown < 0)
            shown = find([](const Paper &) { return true; });
    }
    if (shown < 0)
        shown = defaultIndex >= 0 && defaultIndex < static_cast<int>(papers.size())
                    ? defaultIndex
                    : (papers.empty() ? -1 : 0);

    m_papers = std::move(papers);
    QComboBox &box = *m_ui->PaperSizeBox;
    const QSignalBlocker quiet(box);
    box.clear();
    for (const Paper &paper : m_papers)
        box.addItem(paper.label);
    box.setCurrentIndex(shown);
    box.setEnabled(!m_papers.empty());
}

// The wanted resolution when the destination has it, its default otherwise.
// Only resolutions a page may be drawn at are offered: the others would be
// refused by every command.
void PrinterSetupDialog::showResolutions(const std::vector<QueueResolution> &resolutions,
                                         int defaultIndex, const Wanted &wanted)
{
    std::vector<QueueResolution> usable;
    int usableDefault = -1;
    for (std::size_t i = 0; i < resolutions.size(); ++i) {
        if (!UsableResolution(resolutions[i]))
            continue;
        if (static_cast<int>(i) == defaultIndex)
            usableDefault = static_cast<int>(usable.size());
        usable.push_back(resolutions[i]);
    }
    int shown = wanted.resolution
                    ? IndexOfResolution(usable, *wanted.resolution, wanted.horizontalResolution)
                    : -1;
    if (shown < 0)
        shown = usableDefault;

    m_resolutions = std::move(usable);
    QComboBox &box = *m_ui->ResolutionBox;
    const QSignalBlocker quiet(box);
    box.clear();
    for (const QueueResolution &resolution : m_resolutions)
        box.addItem(resolutionText(resolution));
    box.setCurrentIndex(shown);
    m_ui->ResolutionGroup->setEnabled(!m_resolutions.empty());
}

// Offered only when there is a choice; each by the printer's own name, else
// by the usual French one, with its keyword as the item's data.
void PrinterSetupDialog::showSources(const std::vector<QString> &sources,
                                     const QString &defaultSource,
                                     const std::map<QString, QString> &ownNames,
                                     const Wanted &wanted)
{
    QComboBox &box = *m_ui->PaperSourceBox;
    const QSignalBlocker quiet(box);
    box.clear();
    for (const QString &source : sources) {
        const auto own = ownNames.find(source);
        box.addItem(own != ownNames.end() ? own->second : SourceName(source), source);
    }
    int shown = box.findData(wanted.source);
    if (shown < 0)
        shown = box.findData(defaultSource);
    box.setCurrentIndex(shown >= 0 ? shown : 0);
    const bool offered = sources.size() > 1;
    m_ui->PaperSourceLabel->setVisible(offered);
    box.setVisible(offered);
}

PrinterSetupDialog::Wanted PrinterSetupDialog::shownChoice() const
{
    Wanted wanted;
    const int paper = m_ui->PaperSizeBox->currentIndex();
    if (paper >= 0 && paper < static_cast<int>(m_papers.size())) {
        wanted.size = m_papers[paper].size;
        wanted.margins = m_papers[paper].margins;
        wanted.key = m_papers[paper].key;
    }
    // A PDF file's margins are the user's, the same on every side.
    if (pdfFileChosen()) {
        const double margin = fileMarginAt(m_ui->FileMarginBox->currentIndex());
        wanted.margins = QMarginsF(margin, margin, margin, margin);
    }
    const int resolution = m_ui->ResolutionBox->currentIndex();
    if (resolution >= 0 && resolution < static_cast<int>(m_resolutions.size())) {
        wanted.resolution = m_resolutions[resolution].vertical;
        wanted.horizontalResolution = m_resolutions[resolution].horizontal;
    }
    wanted.source = m_ui->PaperSourceBox->currentData().toString();
    return wanted;
}

QPageLayout::Orientation PrinterSetupDialog::orientation() const
{
    return m_ui->LandscapeButton->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

void PrinterSetupDialog::showOrientation()
{
    m_ui->PagePicture->setPixmap(pagePicture(orientation(), palette(), devicePixelRatioF()));
}

PrintDestination PrinterSetupDialog::chosen() const
{
    PrintDestination destination;
    const Wanted choice = shownChoice();
    if (choice.size)
        destination.layout =
            QPageLayout(*choice.size, orientation(), choice.margins, QPageLayout::Millimeter);
    destination.resolution = choice.resolution;
    destination.horizontalResolution = choice.horizontalResolution;

    if (pdfFileChosen()) {
        destination.kind = PrintDestination::Kind::PdfFile;
        destination.name = PdfFilePath(m_ui->FileEdit->text());
        return destination;
    }
    destination.kind = PrintDestination::Kind::Queue;
    destination.name = m_ui->NameBox->currentData().toString();
    if (m_ui->PaperSourceBox->count() > 1)
        destination.source = choice.source;
    return destination;
}

void PrinterSetupDialog::browseForFile()
{
    PdfFileChooser files(this, text(kPdfFileEntry), PdfFilePath(m_ui->FileEdit->text()));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return;
    const QString selected = files.selectedFiles().constFirst();
    // The chooser has asked before taking an existing file.
    m_replaceAsked = PdfFilePath(selected);
    m_ui->FileEdit->setText(QDir::toNativeSeparators(selected));
}

void PrinterSetupDialog::accept()
{
    if (pdfFileChosen() && !pdfFileConfirmed())
        return;
    QDialog::accept();
}

// The file as it will be written, checked on the disk now rather than at
// the first print.
bool PrinterSetupDialog::pdfFileConfirmed()
{
    const QString path = PdfFilePath(m_ui->FileEdit->text());
    const QString refusal = PdfFileRefusal(path);
    if (!refusal.isEmpty()) {
        m_notice->alert(refusal.toStdString());
        m_ui->FileEdit->setFocus();
        return false;
    }
    if (!QFileInfo::exists(path) || path == m_replaceAsked)
        return true;
    QMessageBox question(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                         PdfReplaceQuestion(path), QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes)
        return false;
    m_replaceAsked = path;
    return true;
}

// A PDF file needs a name; a queue needs its facts, or nothing is known of
// its paper.
void PrinterSetupDialog::allowConfirming()
{
    const bool ready = pdfFileChosen() ? !m_ui->FileEdit->text().trimmed().isEmpty()
                                       : m_factsRead && !m_papers.empty();
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setEnabled(ready);
}

} // namespace galbures
