#include "CalibrationDialog.h"

#include "Announcement.h"
#include "CalibrationPrint.h"
#include "PrintCommand.h"
#include "SheetFailure.h"
#include "ShownText.h"
#include "ui_CalibrationDialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace galbures {

namespace {

const char *const kTitle = "Étalonnage de l'imprimante «\u00a0%1\u00a0»";
const char *const kNominal = "nominale\u00a0: %1";
const char *const kBothMeasures = "Tapez les longueurs mesurées des deux barres.";
const char *const kErasing = "Étalonnage\u00a0: effacé à l'appui sur OK";
const char *const kPaperDirections =
    "En travers\u00a0: d'un bord à l'autre de la feuille telle qu'elle sort de "
    "l'imprimante\u00a0; en long\u00a0: dans le sens où elle sort.";
// What a screen reader is told once a command is done.
const char *const kPageSent = "Page d'étalonnage envoyée à «\u00a0%1\u00a0»";
const char *const kStored = "Étalonnage enregistré";
const char *const kErased = "Étalonnage effacé";
// Whole millimetres with at most one decimal, after a comma or a point.
const char *const kMeasurePattern = "\\d{1,4}([.,]\\d?)?";

} // namespace

void ReserveCalibrationTextWidth(QLabel &label, const QStringList &others)
{
    QStringList texts = others;
    texts << CalibrationText(std::nullopt);
    // Every factor shows as at most three figures, a comma and two: the
    // widest of them is some figure written five times.
    for (int figure = 1; figure <= 9; ++figure) {
        const double factor = figure * 1.1111;
        texts << CalibrationText(Calibration{factor, factor});
    }
    const QFontMetrics metrics(label.font());
    int widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    label.setMinimumWidth(widest + label.contentsMargins().left() +
                          label.contentsMargins().right() + 2 * label.margin());
    label.setToolTip(QString::fromUtf8(kPaperDirections));
}

CalibrationDialog::CalibrationDialog(const PrintDestination &destination, UserNotice &notice,
                                     QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::CalibrationDialog>())
    , m_notice(notice)
    , m_queue(destination.name)
{
    m_ui->setupUi(this);
    setWindowTitle(QString::fromUtf8(kTitle).arg(ShownText(m_queue)));
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("O&K"));
    m_ui->Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Ann&uler"));
    ReserveCalibrationTextWidth(*m_ui->CalibrationLabel, {QString::fromUtf8(kErasing)});

    const QRegularExpression pattern(QString::fromLatin1(kMeasurePattern));
    for (QLineEdit *field : {m_ui->HorizontalEdit, m_ui->VerticalEdit})
        field->setValidator(new QRegularExpressionValidator(pattern, field));

    if (destination.layout)
        m_orientation = destination.layout->orientation();
    bool opened = RunGuarded(m_printer, m_notice, [this, &destination] {
        m_printer.setDestination(destination);
        const PageSetup setup = m_printer.takePageSetup();
        m_nominal = CalibrationBarsFor(setup);
        // The queue's name as the spooler spells it, the system's default
        // queue included; a PDF file is no printer to calibrate.
        m_queue = setup.queue;
    });
    if (m_queue.isEmpty())
        opened = false;
    setWindowTitle(QString::fromUtf8(kTitle).arg(ShownText(m_queue)));
    // A page that cannot be drawn has no bars to measure.
    if (opened) {
        const QLocale french(QLocale::French);
        m_ui->HorizontalEdit->setPlaceholderText(
            QString::fromUtf8(kNominal).arg(french.toString(m_nominal.horizontalMm)));
        m_ui->VerticalEdit->setPlaceholderText(
            QString::fromUtf8(kNominal).arg(french.toString(m_nominal.verticalMm)));
    }
    m_ui->PrintButton->setEnabled(opened);
    m_ui->HorizontalEdit->setEnabled(opened);
    m_ui->VerticalEdit->setEnabled(opened);
    m_ui->EraseButton->setEnabled(opened);

    connect(m_ui->PrintButton, &QPushButton::clicked, this, &CalibrationDialog::printPage);
    connect(m_ui->EraseButton, &QPushButton::clicked, this, &CalibrationDialog::erase);
    connect(m_ui->Buttons, &QDialogButtonBox::accepted, this, &CalibrationDialog::accept);
    connect(m_ui->Buttons, &QDialogButtonBox::rejected, this, &CalibrationDialog::reject);
    showCurrent();
    // The first step first: print the page.
    (opened ? static_cast<QWidget *>(m_ui->PrintButton) : m_ui->Buttons)
        ->setFocus(Qt::OtherFocusReason);
}

CalibrationDialog::~CalibrationDialog() = default;

std::optional<double> CalibrationDialog::measured(const QString &text)
{
    QString number = text.trimmed();
    if (number.isEmpty())
        return std::nullopt;
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

void CalibrationDialog::printPage()
{
    if (PrintCalibrationPage(m_printer, m_notice))
        Announce(this, QString::fromUtf8(kPageSent).arg(m_queue));
}

void CalibrationDialog::erase()
{
    m_erasing = true;
    m_ui->HorizontalEdit->clear();
    m_ui->VerticalEdit->clear();
    showCurrent();
}

void CalibrationDialog::showCurrent()
{
    m_ui->CalibrationLabel->setText(m_erasing ? QString::fromUtf8(kErasing)
                                              : CalibrationText(m_store.find(m_queue)));
}

bool CalibrationDialog::write(const std::optional<Calibration> &calibration)
{
    try {
        if (calibration)
            m_store.store(m_queue, *calibration);
        else
            m_store.erase(m_queue);
        // Told in the window the dialog returns to.
        Announce(parentWidget() ? parentWidget() : this,
                 QString::fromUtf8(calibration ? kStored : kErased));
        return true;
    } catch (const SheetFailure &failure) {
        m_notice.alert(kErrorPrefix + std::string(failure.what()));
        return false;
    }
}

void CalibrationDialog::accept()
{
    const std::optional<double> horizontal = measured(m_ui->HorizontalEdit->text());
    const std::optional<double> vertical = measured(m_ui->VerticalEdit->text());
    // Nothing typed, or nothing to calibrate: nothing to change but an
    // erasure asked for.
    if ((!horizontal && !vertical) || m_queue.isEmpty()) {
        if (m_erasing && !m_queue.isEmpty() && !write(std::nullopt))
            return;
        QDialog::accept();
        return;
    }
    if (!horizontal || !vertical) {
        m_notice.alert(kBothMeasures);
        (horizontal ? m_ui->VerticalEdit : m_ui->HorizontalEdit)->setFocus(Qt::OtherFocusReason);
        return;
    }
    Calibration calibration;
    try {
        calibration = CalibrationFromMeasures(m_nominal.horizontalMm, *horizontal,
                                              m_nominal.verticalMm, *vertical);
    } catch (const SheetFailure &refused) {
        m_notice.alert(refused.what());
        return;
    }
    // The bars were the page's: kept as the paper's.
    if (!write(TurnedFor(calibration, m_orientation)))
        return;
    QDialog::accept();
}

} // namespace galbures
