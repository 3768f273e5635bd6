#include "PrinterSetupDialog.h"

#include "CalibrationDialog.h"
#include "PageSetup.h"
#include "QueueSource.h"
#include "ui_PrinterSetupDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

namespace galbures {

namespace {

const char *const kPdfFileEntry = "Fichier PDF";
const char *const kPdfFilter = "Fichiers PDF (*.pdf)";
const char *const kPdfSuffix = "pdf";
const char *const kResolutionText = "%1 ppp";
const char *const kUnevenResolutionText = "%1 × %2 ppp";
const char *const kStateText = "%1, %2";
const char *const kIdle = "Prête";
const char *const kPrinting = "En cours d'impression";
const char *const kStopped = "Arrêtée";
const char *const kAccepting = "accepte les travaux";
const char *const kNotAccepting = "n'accepte pas de travaux";

// What a PDF file can be written on and at.
const QPageSize::PageSizeId kPdfPapers[] = {
    QPageSize::A3,     QPageSize::A4,    QPageSize::A5,        QPageSize::A6,
    QPageSize::B4,     QPageSize::B5,    QPageSize::Letter,    QPageSize::Legal,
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

QString stateText(const QueueFacts &facts)
{
    const char *state = kIdle;
    if (facts.state == QueueState::Printing)
        state = kPrinting;
    else if (facts.state == QueueState::Stopped)
        state = kStopped;
    return text(kStateText).arg(text(state), text(facts.acceptingJobs ? kAccepting : kNotAccepting));
}

QString resolutionText(const QueueResolution &resolution)
{
    if (resolution.horizontal == resolution.vertical || resolution.horizontal <= 0)
        return text(kResolutionText).arg(resolution.vertical);
    return text(kUnevenResolutionText).arg(resolution.horizontal).arg(resolution.vertical);
}

// Qt's name of a known size, in the interface's language; the printer's own
// name for any other.
QString paperName(const QPageSize &size, const QString &key)
{
    if (size.id() == QPageSize::Custom)
        return key.isEmpty() ? size.name() : key;
    return QPageSize(size.id()).name();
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
    const QRectF sheet(QPointF((kPictureSide - page.width()) / 2, (kPictureSide - page.height()) / 2),
                       page);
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
    : QDialog(parent), m_ui(std::make_unique<Ui::PrinterSetupDialog>()), m_queues(queues)
{
    m_ui->setupUi(this);
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("O&K"));
    m_ui->Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Ann&uler"));
    alignPrinterLabels();

    if (current.layout && current.layout->orientation() == QPageLayout::Landscape)
        m_ui->LandscapeButton->setChecked(true);
    else
        m_ui->PortraitButton->setChecked(true);
    showOrientation();
    connect(m_ui->PortraitButton, &QRadioButton::toggled, this, [this] { showOrientation(); });

    // A PDF file keeps the margins it was given; otherwise the layout's own.
    if (current.kind == PrintDestination::Kind::PdfFile && current.layout)
        m_ui->FileMarginBox->setValue(current.layout->margins(QPageLayout::Millimeter).left());

    listDestinations(current);
    Wanted wanted;
    if (current.layout) {
        wanted.size = current.layout->pageSize();
        wanted.margins = current.layout->margins(QPageLayout::Millimeter);
    }
    wanted.resolution = current.resolution;
    wanted.source = current.source;
    showDestination(wanted);

    // The paper is the user's, and stays when the new destination has it;
    // a resolution and a source are the printer's own: its defaults.
    connect(m_ui->NameBox, &QComboBox::currentIndexChanged, this, [this] {
        Wanted wanted = shownChoice();
        wanted.resolution.reset();
        wanted.source.clear();
        showDestination(wanted);
    });
    connect(m_ui->FileEdit, &QLineEdit::textChanged, this, [this] { allowConfirming(); });
    connect(m_ui->BrowseButton, &QPushButton::clicked, this, [this] { browseForFile(); });
    connect(m_ui->CalibrateButton, &QPushButton::clicked, this, [this] { calibrate(); });
}

PrinterSetupDialog::~PrinterSetupDialog() = default;

// The printer's lines sit in three forms (its name, a queue's facts, the
// file): one width for their labels lines their fields up.
void PrinterSetupDialog::alignPrinterLabels()
{
    const QList<QLabel *> labels = {m_ui->NameLabel,     m_ui->StateLabel,   m_ui->TypeLabel,
                                    m_ui->LocationLabel, m_ui->CommentLabel, m_ui->FileLabel,
                                    m_ui->FileMarginLabel};
    int widest = 0;
    for (const QLabel *label : labels)
        widest = std::max(widest, label->sizeHint().width());
    for (QLabel *label : labels)
        label->setMinimumWidth(widest);
}

// Every queue, then the PDF file, with the current destination shown. A
// spooler that does not answer leaves the PDF file, as no printer does.
void PrinterSetupDialog::listDestinations(const PrintDestination &current)
{
    std::vector<QueueEntry> entries;
    try {
        entries = m_queues.queues();
    } catch (const std::exception &) {
        entries.clear();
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
        if (current.kind == PrintDestination::Kind::Queue && entry.name == current.name && shown < 0)
            shown = at;
    }
    names.addItem(text(kPdfFileEntry));
    const int pdfFile = names.count() - 1;

    if (current.kind == PrintDestination::Kind::PdfFile) {
        shown = pdfFile;
        m_ui->FileEdit->setText(current.name);
    } else if (shown < 0) {
        // The default queue, or a chosen one that has gone since.
        shown = systemDefault >= 0 ? systemDefault : pdfFile;
    }
    names.setCurrentIndex(shown);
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
    allowConfirming();
    showCalibration();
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

void PrinterSetupDialog::showQueue(const QString &name, const Wanted &wanted)
{
    m_ui->DestinationPages->setCurrentWidget(m_ui->QueuePage);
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
        papers.push_back({paper.key, paperName(paper.size, paper.key), paper.size, paper.margins});
    showPapers(std::move(papers), facts.defaultPaper, wanted);
    showResolutions(facts.resolutions, facts.defaultResolution, wanted);
    showSources(facts.sources, facts.defaultSource, wanted);
}

void PrinterSetupDialog::showPdfFile(const Wanted &wanted)
{
    m_ui->DestinationPages->setCurrentWidget(m_ui->FilePage);
    m_factsRead = true;

    std::vector<Paper> papers;
    int defaultPaper = 0;
    for (const QPageSize::PageSizeId id : kPdfPapers) {
        const QPageSize size(id);
        if (id == kPdfDefaultPaper)
            defaultPaper = static_cast<int>(papers.size());
        papers.push_back({size.key(), size.name(), size, QMarginsF()});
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
    showSources({}, QString(), wanted);
}

void PrinterSetupDialog::clearQueueFacts()
{
    m_factsRead = false;
    for (QLineEdit *line :
         {m_ui->StateLine, m_ui->TypeLine, m_ui->LocationLine, m_ui->CommentLine})
        line->clear();
    showPapers({}, -1, Wanted());
    showResolutions({}, -1, Wanted());
    showSources({}, QString(), Wanted());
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
void PrinterSetupDialog::showResolutions(const std::vector<QueueResolution> &resolutions,
                                         int defaultIndex, const Wanted &wanted)
{
    int shown = -1;
    if (wanted.resolution)
        for (std::size_t i = 0; i < resolutions.size() && shown < 0; ++i)
            if (resolutions[i].vertical == *wanted.resolution)
                shown = static_cast<int>(i);
    if (shown < 0 && defaultIndex >= 0 && defaultIndex < static_cast<int>(resolutions.size()))
        shown = defaultIndex;

    m_resolutions = resolutions;
    QComboBox &box = *m_ui->ResolutionBox;
    const QSignalBlocker quiet(box);
    box.clear();
    for (const QueueResolution &resolution : m_resolutions)
        box.addItem(resolutionText(resolution));
    box.setCurrentIndex(shown);
    m_ui->ResolutionGroup->setEnabled(!m_resolutions.empty());
}

// Offered only when there is a choice.
void PrinterSetupDialog::showSources(const std::vector<QString> &sources,
                                     const QString &defaultSource, const Wanted &wanted)
{
    QComboBox &box = *m_ui->PaperSourceBox;
    const QSignalBlocker quiet(box);
    box.clear();
    for (const QString &source : sources)
        box.addItem(source, source);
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
        const double margin = m_ui->FileMarginBox->value();
        wanted.margins = QMarginsF(margin, margin, margin, margin);
    }
    const int resolution = m_ui->ResolutionBox->currentIndex();
    if (resolution >= 0 && resolution < static_cast<int>(m_resolutions.size()))
        wanted.resolution = m_resolutions[resolution].vertical;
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
        destination.layout = QPageLayout(*choice.size, orientation(), choice.margins,
                                         QPageLayout::Millimeter);
    destination.resolution = choice.resolution;

    if (pdfFileChosen()) {
        destination.kind = PrintDestination::Kind::PdfFile;
        QString file = m_ui->FileEdit->text().trimmed();
        if (QFileInfo(file).suffix().compare(QLatin1String(kPdfSuffix), Qt::CaseInsensitive) != 0)
            file += QLatin1Char('.') + QLatin1String(kPdfSuffix);
        destination.name = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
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
    QFileDialog files(this, text(kPdfFileEntry));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setFileMode(QFileDialog::AnyFile);
    files.setNameFilter(text(kPdfFilter));
    // Also makes the overwrite question ask about the file that will be written.
    files.setDefaultSuffix(QLatin1String(kPdfSuffix));
    const QString typed = m_ui->FileEdit->text().trimmed();
    if (typed.isEmpty())
        files.setDirectory(QDir::homePath());
    else
        files.selectFile(QFileInfo(typed).absoluteFilePath());
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return;
    m_ui->FileEdit->setText(QDir::toNativeSeparators(files.selectedFiles().constFirst()));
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
