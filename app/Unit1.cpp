#include "Unit1.h"

#include "Accessibility.h"
#include "Announcement.h"
#include "CaughtFailure.h"
#include "PrintCommand.h"
#include "Printer.h"
#include "PrinterSetupDialog.h"
#include "QtSurface.h"
#include "SpinEdit.h"
#include "preview/Unit2.h"
#include "ui_Unit1.h"

#include <QDir>
#include <QMessageBox>
#include <QScreen>

#include <functional>
#include <optional>
#include <string>

namespace galbures {

namespace {

// The window's places and sizes are given at this resolution.
constexpr double kDesignDotsPerInch = 96.0;
// What a screen reader calls the unit's two radio buttons together.
const char *const kUnitGroupName = "Unité";
// What a screen reader is told of the fields' unit, and of a page handed
// over.
const char *const kInCentimetres = "en centimètres";
const char *const kInMillimetres = "en millimètres";
const char *const kPageSent = "Page envoyée à «\u00a0%1\u00a0»";
const char *const kFileWritten = "Fichier «\u00a0%1\u00a0» écrit";

QString HandedOverText(const PrintDestination &where)
{
    if (where.kind == PrintDestination::Kind::PdfFile)
        return QString::fromUtf8(kFileWritten).arg(QDir::toNativeSeparators(where.name));
    return QString::fromUtf8(kPageSent).arg(where.name);
}

// Runs a handler so that an error escaping it, one no command of the
// handler's reported, is shown, not fatal.
void runHandler(QWidget *window, const std::function<void()> &handler)
{
    if (const std::optional<std::string> failure = CaughtFailure(handler))
        ShowEscapedError(window, QString::fromStdString(*failure));
}

} // namespace

void ShowEscapedError(QWidget *parent, const QString &message)
{
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    // The error's text may name a queue or a file: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

TForm1::TForm1(Printer &printer, SheetParameters &sheet, UserNotice &notice, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui::TForm1>())
    , m_printer(printer)
    , m_sheet(sheet)
    , m_notice(notice)
{
    setObjectName(QStringLiteral("Form1"));
    m_ui->setupUi(this);
    // The design gives the size of the window's font; the face is the
    // platform's own, the one the sheet's labels are drawn in.
    QFont windowFont = font();
    windowFont.setFamily(LabelFamily());
    setFont(windowFont);

    connect(m_ui->SpinEdit3, &SpinEdit::changed, this,
            [this] { runHandler(this, [this] { SpinEdit3Change(); }); });
    connect(m_ui->Button1, &QPushButton::clicked, this,
            [this] { runHandler(this, [this] { Button1Click(); }); });
    connect(m_ui->Button2, &QPushButton::clicked, this,
            [this] { runHandler(this, [this] { Button2Click(); }); });
    connect(m_ui->Button3, &QPushButton::clicked, this,
            [this] { runHandler(this, [this] { Button3Click(); }); });
    connect(m_ui->RadioButton1, &QRadioButton::toggled, this, [this] {
        keepOnlyCheckedRadioInTabChain();
        describeUnit();
    });
    keepOnlyCheckedRadioInTabChain();
    describeUnit();
    // The note beside the buttons says what they choose.
    SetAccessibleGroup({m_ui->RadioButton1, m_ui->RadioButton2}, QString::fromUtf8(kUnitGroupName),
                       m_ui->Label6);

    scaleToScreen();
    showWholeNotes();
}

TForm1::~TForm1() = default;

void TForm1::setPreviewWindow(TForm2 *preview) { m_preview = preview; }

std::int32_t TForm1::minimumRadius() const { return m_ui->SpinEdit1->value(); }
std::int32_t TForm1::maximumRadius() const { return m_ui->SpinEdit2->value(); }
std::int32_t TForm1::step() const { return m_ui->SpinEdit3->value(); }
bool TForm1::millimetresChosen() const { return m_ui->RadioButton2->isChecked(); }

void TForm1::SpinEdit3Change()
{
    m_ui->SpinEdit1->setIncrement(m_ui->SpinEdit3->value());
    m_ui->SpinEdit2->setIncrement(m_ui->SpinEdit3->value());
}

void TForm1::Button1Click()
{
    if (PrintCommand(m_printer, m_sheet, *this, m_notice).run())
        Announce(this, HandedOverText(m_printer.nextDestination()));
}

// Confirming while a job is in progress fails in the printer object, as an
// error escaping the handler.
void TForm1::Button2Click()
{
    PrinterSetupDialog dialog(m_queues, m_printer.nextDestination(), this);
    dialog.setNotice(m_notice);
    dialog.keepChoices(m_setUpChoices);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_printer.setDestination(dialog.chosen());
    m_setUpChoices = dialog.choices();
}

void TForm1::Button3Click()
{
    if (m_preview)
        m_preview->exec();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (QScreen *where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
    m_ui->SpinEdit1->setFocus(Qt::OtherFocusReason);
    m_ui->SpinEdit1->selectAll();
}

void TForm1::scaleToScreen()
{
    const double factor = logicalDpiY() / kDesignDotsPerInch;
    if (factor == 1.0)
        return;
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect place = child->geometry();
        child->setGeometry(qRound(place.x() * factor), qRound(place.y() * factor),
                           qRound(place.width() * factor), qRound(place.height() * factor));
    }
    // The design's fixed size, scaled as its controls.
    const QSize client = size();
    setFixedSize(qRound(client.width() * factor), qRound(client.height() * factor));
}

// The notes are laid out for a narrower font than the one found here: let
// a note grow downwards rather than lose its last line.
void TForm1::showWholeNotes()
{
    for (QLabel *note : {m_ui->Label4, m_ui->Label5, m_ui->Label6}) {
        const int needed = note->heightForWidth(note->width());
        if (needed > note->height())
            note->resize(note->width(), needed);
    }
}

// Tab visits only the checked button of the unit choice, so that the pair
// is one stop in the window's keyboard order; the other button stays
// reachable by mouse and by the arrow keys.
void TForm1::keepOnlyCheckedRadioInTabChain()
{
    for (QRadioButton *button : {m_ui->RadioButton1, m_ui->RadioButton2})
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

// The fields' unit is the checked button's, told with each field.
void TForm1::describeUnit()
{
    const QString unit =
        QString::fromUtf8(m_ui->RadioButton2->isChecked() ? kInMillimetres : kInCentimetres);
    for (SpinEdit *field : {m_ui->SpinEdit1, m_ui->SpinEdit2, m_ui->SpinEdit3})
        field->setAccessibleDescription(unit);
}

} // namespace galbures
