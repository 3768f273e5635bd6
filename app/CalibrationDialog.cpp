#include "CalibrationDialog.h"

#include "CalibrationPrint.h"
#include "PrintCommand.h"
#include "SheetFailure.h"
#include "ui_CalibrationDialog.h"

#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace galbures {

namespace {

const char *const kTitle = "Étalonnage de l'imprimante « %1 »";
const char *const kNominal = "nominale : %1";
const char *const kBothMeasures = "Tapez les longueurs mesurées des deux barres.";
// Whole millimetres with at most one decimal, after a comma or a point.
const char *const kMeasurePattern = "\\d{1,4}([.,]\\d?)?";

} // namespace

CalibrationDialog::CalibrationDialog(const PrintDestination &destination, UserNotice &notice,
                                     QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::CalibrationDialog>())
    , m_notice(notice)
    , m_queue(destination.name)
{
    m_ui->setupUi(this);
    setWindowTitle(QString::fromUtf8(kTitle).arg(m_queue));
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_ui->Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));

    const QRegularExpression pattern(QString::fromLatin1(kMeasurePattern));
    for (QLineEdit *field : {m_ui->HorizontalEdit, m_ui->VerticalEdit})
        field->setValidator(new QRegularExpressionValidator(pattern, field));

    m_landscape = destination.layout && destination.layout->orientation() == QPageLayout::Landscape;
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
    setWindowTitle(QString::fromUtf8(kTitle).arg(m_queue));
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
    m_ui->HorizontalEdit->setFocus(Qt::OtherFocusReason);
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

void CalibrationDialog::printPage() { PrintCalibrationPage(m_printer, m_notice); }

void CalibrationDialog::erase()
{
    m_store.erase(m_queue);
    m_ui->HorizontalEdit->clear();
    m_ui->VerticalEdit->clear();
    showCurrent();
}

void CalibrationDialog::showCurrent()
{
    m_ui->CalibrationLabel->setText(CalibrationText(m_store.find(m_queue)));
}

void CalibrationDialog::accept()
{
    const std::optional<double> horizontal = measured(m_ui->HorizontalEdit->text());
    const std::optional<double> vertical = measured(m_ui->VerticalEdit->text());
    // Nothing typed, or nothing to calibrate: nothing to change.
    if ((!horizontal && !vertical) || m_queue.isEmpty()) {
        QDialog::accept();
        return;
    }
    if (!horizontal || !vertical) {
        m_notice.alert(kBothMeasures);
        (horizontal ? m_ui->VerticalEdit : m_ui->HorizontalEdit)->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        Calibration calibration =
            CalibrationFromMeasures(m_nominal.horizontalMm, *horizontal, m_nominal.verticalMm,
                                    *vertical);
        // Kept for the paper as it comes out in portrait.
        if (m_landscape)
            std::swap(calibration.horizontal, calibration.vertical);
        m_store.store(m_queue, calibration);
    } catch (const SheetFailure &refused) {
        m_notice.alert(refused.what());
        return;
    }
    QDialog::accept();
}

} // namespace galbures
