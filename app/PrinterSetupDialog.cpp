#include "PrinterSetupDialog.h"

#include "CalibrationDialog.h"
#include "CaughtFailure.h"
#include "ChoiceNames.h"
#include "PageSetup.h"
#include "PdfFileChooser.h"
#include "PdfFilePath.h"
#include "PrintResolution.h"
#include "ProgramText.h"
#include "QueueShown.h"
#include "QueueSource.h"
#include "ShownText.h"
#include "ui_PrinterSetupDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace galbures {

namespace {

const char *const kPdfFileEntry = "Fichier PDF";
const char *const kDriverUnread = "Pilote non lu à temps\u00a0: bacs sous leur nom générique";

// What a PDF file can be written on and at.
const QPageSize::PageSizeId kPdfPapers[] = {
    QPageSize::A3,     QPageSize::A4,      QPageSize::A5,        QPageSize::A6,
    QPageSize::B4,     QPageSize::B5,      QPageSize::Letter,    QPageSize::Legal,
    QPageSize::Ledger, QPageSize::Tabloid, QPageSize::Executive,
};
constexpr QPageSize::PageSizeId kPdfDefaultPaper = QPageSize::A4;
const int kPdfResolutions[] = {300, 600, kPdfFileResolution};

// The share of the screen's width the printer's list may take, and each of
// the paper's lists: a long name is elided to it.
constexpr double kNameListShare = 2.0 / 3;
constexpr double kPaperListShare = 1.0 / 3;

// Printers round their margins differently in different units.
constexpr double kMarginSlackMm = 0.05;
// The PDF file's margins, the same on every side, that almost any desktop
// printer prints; a quarter of an inch unless another is chosen.
constexpr double kFileMarginsMm[] = {0, 3, 5, 6.35, 10, 12.7};
constexpr int kDefaultFileMargin = 3;

bool sameMargins(const QMarginsF &a, const QMarginsF &b)
{
    return std::abs(a.left() - b.left()) < kMarginSlackMm &&
           std::abs(a.top() - b.top()) < kMarginSlackMm &&
           std::abs(a.right() - b.right()) < kMarginSlackMm &&
           std::abs(a.bottom() - b.bottom()) < kMarginSlackMm;
}

} // namespace

PrinterSetupDialog::PrinterSetupDialog(QueueSource &queues, const PrintDestination &current,
                                       QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PrinterSetupDialog>())
    , m_queues(queues)
{
    m_ui->setupUi(this);
    // Each margin shown as "6,35 mm", its millimetres kept as the entry's data.
    const QLocale french(QLocale::French);
    for (const double margin : kFileMarginsMm)
        m_ui->FileMarginBox->addItem(french.toString(margin) + QStringLiteral("\u00a0mm"), margin);
    m_ui->FileMarginBox->setCurrentIndex(kDefaultFileMargin);
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("O&K"));
    m_ui->Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Ann&uler"));
    alignPrinterLabels();
    // One width for the calibration's line, whatever it says; the room
    // left over is the line's, not the button's.
    ReserveCalibrationTextWidth(*m_ui->CalibrationLine);
    m_ui->PrinterExtras->setStretchFactor(m_ui->CalibrationLine, 1);

    // The destination opened on shows what it was given; a queue that has
    // gone since leaves the default queue its own.
    if (listDestinations(current)) {
        Choice given;
        if (current.layout) {
            given.size = current.layout->pageSize();
            given.margins = current.layout->margins(QPageLayout::Millimeter);
            given.orientation = current.layout->orientation();
        }
        given.resolution = current.resolution;
        given.horizontalResolution = current.horizontalResolution;
        given.source = current.source;
        if (current.kind == PrintDestination::Kind::PdfFile)
            given.file = current.name;
        m_choices[shownKey()] = given;
    }
    showDestination(m_choices[shownKey()]);

    // Each destination shows what was chosen for it, else its defaults: a
    // choice made on one is never taken to another.
    connect(m_ui->NameBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowWholeCurrent(*m_ui->NameBox);
        showDestination(m_choices[shownKey()]);
    });
    connect(m_ui->PortraitButton, &QRadioButton::toggled, this, [this] {
        showOrientation();
        m_choices[shownKey()].orientation = orientation();
    });
    connect(m_ui->PaperSizeBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowWholeCurrent(*m_ui->PaperSizeBox);
        keepShownPaper();
    });
    connect(m_ui->ResolutionBox, &QComboBox::currentIndexChanged, this,
            [this] { keepShownResolution(); });
    connect(m_ui->FileMarginBox, &QComboBox::currentIndexChanged, this,
            [this] { keepShownPaper(); });
    connect(m_ui->PaperSourceBox, &QComboBox::currentIndexChanged, this, [this] {
        ShowWholeCurrent(*m_ui->PaperSourceBox);
        m_choices[shownKey()].source = shownChoice().source;
    });
    connect(m_ui->FileEdit, &QLineEdit::textChanged, this, [this] {
        m_choices[QString()].file = m_ui->FileEdit->text();
        allowConfirming();
    });
    connect(m_ui->BrowseButton, &QPushButton::clicked, this, [this] { browseForFile(); });
    connect(m_ui->CalibrateButton, &QPushButton::clicked, this, [this] { calibrate(); });
}

PrinterSetupDialog::~PrinterSetupDialog() = default;

void PrinterSetupDialog::keepChoices(const Choices &earlier)
{
    for (const auto &[destination, choice] : earlier)
        m_choices.try_emplace(destination, choice);
}

// The destination shown, as the choices know it.
QString PrinterSetupDialog::shownKey() const
{
    return pdfFileChosen() ? QString() : m_ui->NameBox->currentData().toString();
}

// The paper shown, with its margins (a PDF file's as chosen for it), as
// the destination's choice.
void PrinterSetupDialog::keepShownPaper()
{
    const Choice shown = shownChoice();
    Choice &kept = m_choices[shownKey()];
    kept.size = shown.size;
    kept.margins = shown.margins;
    kept.key = shown.key;
}

void PrinterSetupDialog::keepShownResolution()
{
    const Choice shown = shownChoice();
    Choice &kept = m_choices[shownKey()];
    kept.resolution = shown.resolution;
    kept.horizontalResolution = shown.horizontalResolution;
}

// Pixels a list's text may take: a share of the screen's width; without a
// screen, all it needs.
int PrinterSetupDialog::listRoom(double share) const
{
    const QScreen *where = screen();
    return where ? int(where->availableGeometry().width() * share)
                 : std::numeric_limits<int>::max();
}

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
// its failure for the "État" line. Whether the destination shown is the
// current one (a queue that has gone since is not).
bool PrinterSetupDialog::listDestinations(const PrintDestination &current)
{
    std::vector<QueueEntry> entries;
    if (const std::optional<std::string> failure =
            CaughtFailure([this, &entries] { entries = m_queues.queues(); })) {
        entries.clear();
        m_listingFailure = ShownText(QString::fromStdString(*failure));
    }

    // A long description is shown whole as far as the screen allows, and in
    // its tooltip beyond.
    QComboBox &names = *m_ui->NameBox;
    const int room = listRoom(kNameListShare);
    QFont marked = names.font();
    marked.setBold(true);
    int shown = -1;
    int systemDefault = -1;
    for (const QueueEntry &entry : entries) {
        AddShownItem(names, QueueEntryLabel(entry), entry.name, room,
                     entry.isDefault ? marked : names.font());
        const int at = names.count() - 1;
        if (entry.isDefault) {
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
    names.addItem(Text(kPdfFileEntry));
    const int pdfFile = names.count() - 1;
    // The box measures its items in its own font; its list shows the
    // default queue in bold, a little wider.
    int widest = 0;
    int widestAsListed = 0;
    for (int i = 0; i < names.count(); ++i) {
        const QString item = names.itemText(i);
        const bool bold = names.itemData(i, Qt::FontRole).isValid();
        widest = std::max(widest, names.fontMetrics().horizontalAdvance(item));
        widestAsListed = std::max(
            widestAsListed, QFontMetrics(bold ? marked : names.font()).horizontalAdvance(item));
    }
    names.setMinimumWidth(names.sizeHint().width() + widestAsListed - widest);

    // A default queue not yet named is the system's.
    bool currentShown = shown >= 0 || (current.kind == PrintDestination::Kind::DefaultQueue &&
                                       current.name.isEmpty() && systemDefault >= 0);
    if (current.kind == PrintDestination::Kind::PdfFile) {
        shown = pdfFile;
        currentShown = true;
        m_ui->FileEdit->setText(current.name);
        m_replaceAsked = PdfFilePath(current.name);
    } else if (shown < 0) {
        // The default queue, or a chosen one that has gone since.
        shown = systemDefault >= 0 ? systemDefault : pdfFile;
    }
    names.setCurrentIndex(shown);
    ShowWholeCurrent(names);
    return currentShown;
}

// The PDF file's margin of an entry of the list, millimetres.
double PrinterSetupDialog::fileMarginAt(int index) const
{
    return m_ui->FileMarginBox->itemData(index).toDouble();
}

bool PrinterSetupDialog::pdfFileChosen() const
{
    return m_ui->NameBox->currentIndex() == m_ui->NameBox->count() - 1;
}

void PrinterSetupDialog::showDestination(const Choice &wanted)
{
    {
        const QSignalBlocker quietPortrait(m_ui->PortraitButton);
        const QSignalBlocker quietLandscape(m_ui->LandscapeButton);
        const bool landscape = wanted.orientation == QPageLayout::Landscape;
        (landscape ? m_ui->LandscapeButton : m_ui->PortraitButton)->setChecked(true);
    }
    showOrientation();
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
    m_ui->StateLine->setToolTip(ShownRichText(m_ui->StateLine->text()));
}

// A PDF file is no printer to calibrate; a queue whose facts could not be
// read has no paper to print the page on, but its calibration is the
// settings', whatever the spooler says.
void PrinterSetupDialog::showCalibration()
{
    const bool queue = !pdfFileChosen();
    m_ui->CalibrateButton->setEnabled(queue && m_factsRead);
    m_ui->CalibrationLine->setText(CalibrationText(
        queue ? CalibrationStore().find(m_ui->NameBox->currentData().toString()) : std::nullopt));
    m_ui->CalibrateButton->setAccessibleDescription(m_ui->CalibrationLine->text());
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

void PrinterSetupDialog::showQueue(const QString &name, const Choice &wanted)
{
    showPage(m_ui->QueuePage);
    QueueFacts facts;
    if (const std::optional<std::string> failure =
            CaughtFailure([this, &facts, &name] { facts = m_queues.facts(name); })) {
        clearQueueFacts();
        m_ui->StateLine->setText(ShownText(QString::fromStdString(*failure)));
        m_ui->StateLine->setCursorPosition(0);
        return;
    }
    m_factsRead = true;

    const std::pair<QLineEdit *, QString> lines[] = {{m_ui->StateLine, QueueStateText(facts)},
                                                     {m_ui->TypeLine, facts.makeAndModel},
                                                     {m_ui->LocationLine, facts.location},
                                                     {m_ui->CommentLine, facts.info}};
    for (const auto &[line, value] : lines) {
        line->setText(ShownText(value));
        line->setCursorPosition(0);
    }

    std::vector<Paper> papers;
    for (const QueuePaper &paper : facts.papers)
        papers.push_back({paper.key, PaperName(paper), paper.size, paper.margins});
    showPapers(std::move(papers), facts.defaultPaper, wanted);
    showResolutions(facts.resolutions, facts.defaultResolution, wanted);
    showSources(facts.sources, facts.defaultSource, facts.sourceNames, wanted);
    m_ui->DriverNote->setText(Text(kDriverUnread));
    m_ui->DriverNote->setVisible(facts.driverUnread);
}

void PrinterSetupDialog::showPdfFile(const Choice &wanted)
{
    showPage(m_ui->FilePage);
    m_factsRead = true;
    if (!wanted.file.isEmpty())
        m_ui->FileEdit->setText(wanted.file);
    // The margins given or chosen for the file, when the list has them.
    if (wanted.size) {
        QComboBox &margins = *m_ui->FileMarginBox;
        const QSignalBlocker quiet(margins);
        for (int i = 0; i < margins.count(); ++i)
            if (std::abs(fileMarginAt(i) - wanted.margins.left()) < kMarginSlackMm)
                margins.setCurrentIndex(i);
    }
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
    showPapers({}, -1, Choice());
    showResolutions({}, -1, Choice());
    showSources({}, QString(), {}, Choice());
}

// The wanted paper when the destination has it: the same one by name, else
// one of the same size and margins, else of the same size; its default
// otherwise.
void PrinterSetupDialog::showPapers(std::vector<Paper> papers, int defaultIndex,
                                    const Choice &wanted)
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
    const int room = listRoom(kPaperListShare);
    for (const Paper &paper : m_papers)
        AddShownItem(box, paper.label, QVariant(), room, box.font());
    box.setCurrentIndex(shown);
    ShowWholeCurrent(box);
    box.setEnabled(!m_papers.empty());
}

// The wanted resolution when the destination has it, its default otherwise.
// Only resolutions a page may be drawn at are offered: the others would be
// refused by every command.
void PrinterSetupDialog::showResolutions(const std::vector<QueueResolution> &resolutions,
                                         int defaultIndex, const Choice &wanted)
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
        box.addItem(ResolutionText(resolution));
    box.setCurrentIndex(shown);
    m_ui->ResolutionGroup->setEnabled(!m_resolutions.empty());
}

// Offered only when there is a choice; each by the printer's own name, else
// by the usual French one, with its keyword as the item's data.
void PrinterSetupDialog::showSources(const std::vector<QString> &sources,
                                     const QString &defaultSource,
                                     const std::map<QString, QString> &ownNames,
                                     const Choice &wanted)
{
    QComboBox &box = *m_ui->PaperSourceBox;
    const QSignalBlocker quiet(box);
    box.clear();
    const int room = listRoom(kPaperListShare);
    for (const QString &source : sources) {
        const auto own = ownNames.find(source);
        AddShownItem(box, own != ownNames.end() ? own->second : SourceName(source), source, room,
                     box.font());
    }
    int shown = wanted.source.isEmpty() ? -1 : box.findData(wanted.source);
    if (shown < 0)
        shown = box.findData(defaultSource);
    box.setCurrentIndex(shown >= 0 ? shown : 0);
    ShowWholeCurrent(box);
    const bool offered = sources.size() > 1;
    m_ui->PaperSourceLabel->setVisible(offered);
    box.setVisible(offered);
}

PrinterSetupDialog::Choice PrinterSetupDialog::shownChoice() const
{
    Choice wanted;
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
    m_ui->PagePicture->setPixmap(PagePicture(orientation(), palette(), devicePixelRatioF()));
}

PrintDestination PrinterSetupDialog::chosen() const
{
    PrintDestination destination;
    const Choice choice = shownChoice();
    if (choice.size)
        destination.layout =
            QPageLayout(*choice.size, orientation(), choice.margins, QPageLayout::Millimeter);
    destination.resolution = choice.resolution;
    destination.horizontalResolution = choice.horizontalResolution;

    if (pdfFileChosen()) {
        destination.kind = PrintDestination::Kind::PdfFile;
        // The file really written: a link's target, asked about on OK.
        destination.name = PdfFileTarget(PdfFilePath(m_ui->FileEdit->text()));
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
    PdfFileChooser files(this, Text(kPdfFileEntry), PdfFilePath(m_ui->FileEdit->text()));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return;
    const QString selected = files.selectedFiles().constFirst();
    // The chooser has asked before taking an existing file, but about a
    // link by its own name: OK asks again, naming the file it leads to.
    m_replaceAsked = QFileInfo(selected).isSymLink() ? QString() : PdfFilePath(selected);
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
    const QString target = PdfFileTarget(path);
    if (!QFileInfo::exists(target) || target == m_replaceAsked)
        return true;
    QMessageBox question(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                         PdfReplaceQuestion(path), QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes)
        return false;
    m_replaceAsked = target;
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
