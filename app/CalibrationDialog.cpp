#include "CalibrationDialog.h"

#include "Announcement.h"
#include "CalibrationPage.h"
#include "CalibrationPrint.h"
#include "PrintCommand.h"
#include "ShownText.h"
#include "ui_CalibrationDialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

namespace galbures {

namespace {

const char *const kTitle = "Étalonnage de l'imprimante «\u00a0%1\u00a0»";
const char *const kNominal = "nominale\u00a0: %1";
const char *const kBothMeasures = "Tapez les longueurs mesurées des deux barres.";
const char *const kErasing = "Étalonnage\u00a0: effacé à l'appui sur OK";
const char *const kPaperDirections =
    "En travers\u00a0: d'un bord à l'autre de la feuille telle qu'elle sort de "
    "l'imprimante\u00a0; en long\u00a0: dans le sens où elle sort. La correction appliquée "
    "est l'échelle donnée au dessin dans chaque sens\u00a0: 100\u00a0% n'en change rien.";
// The fields' labels: the bars as they lie on the page, and their direction
// on the sheet.
const char *const kHorizontalLabel = "Barre &horizontale (%1) mesurée (mm)";
const char *const kVerticalLabel = "Barre &verticale (%1) mesurée (mm)";
// Whole millimetres with at most two decimals, after a comma or a point.
const char *const kMeasurePattern = "^\\d{1,4}([.,]\\d{0,2})?$";
const char *const kNotALength =
    "«\u00a0%1\u00a0» n'est pas une longueur en millimètres\u00a0: tapez-la en chiffres, "
    "avec deux décimales au plus après la virgule (par exemple 168,25).";
// What a screen reader is told once a command is done.
const char *const kPageSent = "Page d'étalonnage envoyée à «\u00a0%1\u00a0»";
const char *const kStored = "Étalonnage enregistré";
const char *const kErased = "Étalonnage effacé";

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
    // A text's advance covers the glyphs alone, so the label's own margins are added on both
    // sides: a 200 pixel text with a margin of 2 and no contents margins needs 204.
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

    if (destination.layout)
        m_orientation = destination.layout->orientation();
    bool opened = RunGuarded(m_printer, m_notice, [this, &destination] {
        m_printer.setDestination(destination);
        const PageSetup setup = m_printer.takePageSetup();
        m_nominal = CalibrationBarsFor(setup);
        m_orientation = setup.layout.orientation();
        // The queue's name as the spooler spells it, the system's default
        // queue included; a PDF file is no printer to calibrate.
        m_queue = setup.queue;
    });
    if (m_queue.isEmpty())
        opened = false;
    setWindowTitle(QString::fromUtf8(kTitle).arg(ShownText(m_queue)));
    // A lying page's horizontal bar runs along the sheet.
    const bool landscape = m_orientation == QPageLayout::Landscape;
    m_ui->HorizontalLabel->setText(
        QString::fromUtf8(kHorizontalLabel)
            .arg(QString::fromUtf8(landscape ? kAlongTheSheet : kAcrossTheSheet)));
    m_ui->VerticalLabel->setText(
        QString::fromUtf8(kVerticalLabel)
            .arg(QString::fromUtf8(landscape ? kAcrossTheSheet : kAlongTheSheet)));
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

// Defined here, where the Ui class is complete: the unique_ptr cannot delete the type the header
// merely forward-declares.
CalibrationDialog::~CalibrationDialog() = default;

CalibrationDialog::TypedLength CalibrationDialog::measured(const QString &text)
{
    QString number = text.trimmed();
    if (number.isEmpty())
        return {};
    static const QRegularExpression pattern(QString::fromLatin1(kMeasurePattern));
    if (!pattern.match(number).hasMatch())
        return {std::nullopt, QString::fromUtf8(kNotALength).arg(text).toStdString()};
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    return {number.toDouble(), {}};
}

void CalibrationDialog::printPage()
{
    if (PrintCalibrationPage(m_printer, m_notice))
        Announce(this, QString::fromUtf8(kPageSent).arg(m_queue));
}

void CalibrationDialog::erase()
{
    // Clearing the fields matters: accept carries out the erasure only when both are empty.
    // Measures typed afterwards are stored instead.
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
    return RunGuarded(m_printer, m_notice, [this, &calibration] {
        if (calibration)
            m_store.store(m_queue, *calibration);
        else
            m_store.erase(m_queue);
        // Told in the window the dialog returns to.
        Announce(parentWidget() ? parentWidget() : this,
                 QString::fromUtf8(calibration ? kStored : kErased));
    });
}

void CalibrationDialog::accept()
{
    // What was typed is taken as it is, or refused as it is: never changed.
    std::optional<double> horizontal, vertical;
    for (QLineEdit *field : {m_ui->HorizontalEdit, m_ui->VerticalEdit}) {
        const TypedLength typed = measured(field->text());
        if (!typed.refusal.empty()) {
            m_notice.alert(typed.refusal);
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
        (field == m_ui->HorizontalEdit ? horizontal : vertical) = typed.mm;
    }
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
    std::string refusal;
    const std::optional<Calibration> calibration = CalibrationFromMeasures(
        m_nominal.horizontalMm, *horizontal, m_nominal.verticalMm, *vertical, refusal);
    if (!calibration) {
        m_notice.alert(refusal);
        return;
    }
    // The bars were the page's: kept as the paper's.
    if (!write(TurnedFor(*calibration, m_orientation)))
        return;
    QDialog::accept();
}

} // namespace galbures
