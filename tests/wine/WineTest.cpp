// The Windows program's printer, print command and windows, run under wine
// against the private spooler's queue (Windows' default printer there) or
// against no printer at all. run-wine-tests.sh runs each suite in its own
// process and checks the spooler's side: the jobs and the printed PDF.
//
// The print tests write one line for the measurer:
//   GALBURES_SHEET dpi=<n> half_height=<px> page_width=<px> left_mm=<x> top_mm=<y>
//                  bottom_mm=<y> radii_mm=<r1,r2,...>
//                  [page_height=<px> calibration=<horizontal>,<vertical>]

#include "Calibration.h"
#include "DrawingSurface.h"
#include "FrenchTranslations.h"
#include "PageSetup.h"
#include "Printer.h"
#include "PrintCommand.h"
#include "PrinterFailure.h"
#include "PrinterSetupDialog.h"
#include "QueueFacts.h"
#include "SheetFailure.h"
#include "SheetParameters.h"
#include "SpinEdit.h"
#include "Unit1.h"
#include "WindowFakes.h"
#include "galbures_version.h"
#include "preview/Unit2.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace galbures::test {
namespace {

const std::string kNoPrinterText = std::string(kErrorPrefix) + kNoDefaultPrinter;

std::string FailureText(const std::function<void()> &act)
{
    try {
        act();
    } catch (const SheetFailure &failure) {
        return failure.what();
    }
    return "(no failure)";
}

// The main window as a user meets it: fields typed into, buttons pressed.
class MainWindow : public ::testing::Test {
protected:
    MainWindow()
    {
        form.show();
        QApplication::processEvents();
    }

    template <typename T>
    T *widget(const char *name)
    {
        T *found = form.findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Replaces the field's text with `text`, one key at a time.
    void type(const char *field, const QString &text)
    {
        SpinEdit *edit = widget<SpinEdit>(field);
        edit->setFocus();
        edit->selectAll();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier,
                            QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier,
                              QString(c));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
        QApplication::processEvents();
        ASSERT_EQ(edit->text(), text);
    }

    void typeSheet(const QString &minimum, const QString &maximum, const QString &step)
    {
        type("SpinEdit1", minimum);
        type("SpinEdit2", maximum);
        type("SpinEdit3", step);
        widget<QRadioButton>("RadioButton2")->click(); // millimetres
    }

    // What the measurer needs to know of the page the sheet was drawn on,
    // and `more` of it.
    void tellTheMeasurer(const std::string &more)
    {
        const PageSetup setup = printer.takePageSetup();
        const int dpi = setup.resolution;
        printer.beginDocument(setup);
        const int halfHeight = printer.pageCanvas().textHeight("T") / 2;
        printer.abort();
        const QMarginsF margins = setup.layout.margins(QPageLayout::Millimeter);
        std::printf("GALBURES_SHEET dpi=%d half_height=%d page_width=%d left_mm=%.4f top_mm=%.4f "
                    "bottom_mm=%.4f radii_mm=95,75,55,35,15%s\n",
                    dpi, halfHeight, setup.pageWidth(), margins.left(), margins.top(),
                    margins.bottom(), more.c_str());
        std::fflush(stdout);
        EXPECT_GT(dpi, 0);
        EXPECT_GT(halfHeight, 0);
    }

    Printer printer;
    SheetParameters sheet;
    RecordingNotice notices;
    TForm1 form{printer, sheet, notices};
};

TEST_F(MainWindow, TypedSheetIsPrintedOnTheDefaultPrinter)
{
    typeSheet(QStringLiteral("15"), QStringLiteral("90"), QStringLiteral("20"));
    widget<QPushButton>("Button1")->click();
    ASSERT_TRUE(notices.texts.empty()) << notices.texts.front();
    EXPECT_FALSE(printer.jobInProgress());
    tellTheMeasurer("");
}

// A calibration stored for the printer stretches the printed page about
// the printable area's centre: wider, taller, or wider and shorter.
struct FactorsCase {
    const char *name;
    Calibration calibration;
};

void PrintTo(const FactorsCase &c, std::ostream *os) { *os << c.name; }

class CalibratedPrinter : public MainWindow, public ::testing::WithParamInterface<FactorsCase> { };

TEST_P(CalibratedPrinter, PrintsThePageStretched)
{
    const QString queue = ListQueues().at(0).name;
    const Calibration calibration = GetParam().calibration;
    struct Stored {
        explicit Stored(const QString &queue, const Calibration &c)
            : queue(queue)
        {
            CalibrationStore().store(queue, c);
        }
        // Later runs in the same wine prefix print uncalibrated.
        ~Stored() { CalibrationStore().erase(queue); }
        QString queue;
    } stored(queue, calibration);

    typeSheet(QStringLiteral("15"), QStringLiteral("90"), QStringLiteral("20"));
    widget<QPushButton>("Button1")->click();
    ASSERT_TRUE(notices.texts.empty()) << notices.texts.front();
    ASSERT_TRUE(printer.takePageSetup().calibration.has_value());
    tellTheMeasurer(QStringLiteral(" page_height=%1 calibration=%2,%3")
                        .arg(printer.takePageSetup().pageHeight())
                        .arg(calibration.horizontal)
                        .arg(calibration.vertical)
                        .toStdString());
}

INSTANTIATE_TEST_SUITE_P(Calibrations, CalibratedPrinter,
                         ::testing::Values(FactorsCase{"Wider", {1.01, 0.995}},
                                           FactorsCase{"Taller", {0.99, 1.012}},
                                           FactorsCase{"WiderShorter", {1.008, 0.994}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A step of 0 fails while the arcs are drawn, after the document began.
TEST_F(MainWindow, FailureWhileDrawingIsReportedAndSendsNothing)
{
    typeSheet(QStringLiteral("15"), QStringLiteral("90"), QStringLiteral("0"));
    widget<QPushButton>("Button1")->click();
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(notices.texts.front().rfind(kErrorPrefix, 0), 0u) << notices.texts.front();
    EXPECT_FALSE(printer.jobInProgress());

    // A page drawn in part and then abandoned by the printer itself.
    printer.beginDocument(printer.takePageSetup());
    printer.pageCanvas().arc(0, 0, 400, 400, 400, 200, 0, 200);
    printer.abort();
    EXPECT_FALSE(printer.jobInProgress());
}

// The set-up dialog, opened from the main window, offers Windows' printers
// with their papers; a landscape page chosen there is the page the next
// print is drawn on, and that print reaches the spooler.
TEST_F(MainWindow, LandscapeChosenInTheSetUpDialogIsPrinted)
{
    QString shownPrinter;
    int papers = 0;
    bool confirmed = false;
    QTimer::singleShot(0, &form, [&] {
        auto *dialog = form.findChild<PrinterSetupDialog *>();
        if (!dialog)
            return;
        const auto *names = dialog->findChild<QComboBox *>(QStringLiteral("NameBox"));
        const auto *paperBox = dialog->findChild<QComboBox *>(QStringLiteral("PaperSizeBox"));
        auto *landscape = dialog->findChild<QRadioButton *>(QStringLiteral("LandscapeButton"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("Buttons"));
        QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        if (names && paperBox && landscape && ok && ok->isEnabled()) {
            shownPrinter = names->currentData().toString();
            papers = paperBox->count();
            landscape->click();
            confirmed = true;
            ok->click();
        } else {
            dialog->reject();
        }
    });
    widget<QPushButton>("Button2")->click();
    ASSERT_TRUE(confirmed) << "the set-up dialog did not open ready to confirm";
    const std::vector<QueueEntry> queues = ListQueues();
    ASSERT_FALSE(queues.empty());
    EXPECT_EQ(shownPrinter, queues.front().name);
    EXPECT_GT(papers, 0);

    ASSERT_TRUE(printer.destination().layout.has_value());
    EXPECT_EQ(printer.destination().layout->orientation(), QPageLayout::Landscape);
    QPrinter own(QPrinterInfo::printerInfo(shownPrinter), QPrinter::HighResolution);
    own.setPageSize(printer.destination().layout->pageSize());
    own.setPageOrientation(QPageLayout::Landscape);
    const PageSetup setup = printer.takePageSetup();
    EXPECT_EQ(setup.printableArea, QRect(0, 0, own.width(), own.height()));
    EXPECT_GT(setup.pageWidth(), setup.pageHeight());

    typeSheet(QStringLiteral("15"), QStringLiteral("90"), QStringLiteral("20"));
    widget<QPushButton>("Button1")->click();
    EXPECT_TRUE(notices.texts.empty()) << notices.texts.front();
    EXPECT_FALSE(printer.jobInProgress());
}

int DarkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

TEST_F(MainWindow, PreviewOpensWithThePrintersPage)
{
    typeSheet(QStringLiteral("15"), QStringLiteral("90"), QStringLiteral("20"));
    TForm2 preview(printer, sheet, form, notices);
    preview.resize(600, 500);
    preview.show();
    QApplication::processEvents();
    ASSERT_TRUE(notices.texts.empty()) << notices.texts.front();

    // The view scrolls over exactly the printer's printable area, at 1:1.
    const QSize page = printer.takePageSetup().printableArea.size();
    auto *box = preview.findChild<QAbstractScrollArea *>(QStringLiteral("ScrollBox1"));
    ASSERT_NE(box, nullptr);
    ASSERT_DOUBLE_EQ(preview.zoom(), 1.0);
    EXPECT_EQ(box->horizontalScrollBar()->maximum() + box->viewport()->width(), page.width());
    EXPECT_EQ(box->verticalScrollBar()->maximum() + box->viewport()->height(), page.height());
    // Its top shows labels and arcs.
    box->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_GT(DarkPixels(box->viewport()->grab().toImage()), 200);
    preview.hide();
}

// Qt's own buttons in French, from the catalogue the program carries: every
// standard button of a button row (the file chooser's replace question's
// "Oui" and "Non" among them), read with no catalogue and then with the
// program's. Each line GALBURES_BUTTON shows one.
TEST(QtTexts, EveryStandardButtonIsFrench)
{
    const auto read = [] {
        std::map<int, QString> texts;
        QDialogButtonBox row;
        for (int b = QDialogButtonBox::FirstButton; b <= QDialogButtonBox::LastButton; b <<= 1)
            if (QPushButton *button = row.addButton(QDialogButtonBox::StandardButton(b)))
                texts[b] = button->text().remove(QLatin1Char('&'));
        return texts;
    };
    const std::map<int, QString> english = read();
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/i18n/qtbase_fr.qm")));
    EXPECT_TRUE(InstallFrenchTranslations(*qApp));
    const std::map<int, QString> french = read();
    ASSERT_EQ(french.size(), english.size());
    ASSERT_GT(french.size(), 15u);
    for (const auto &[button, text] : french) {
        std::printf("GALBURES_BUTTON %s: %s\n", english.at(button).toStdString().c_str(),
                    text.toStdString().c_str());
        // The one word French writes as English does.
        if (text != QLatin1String("OK")) {
            EXPECT_NE(text, english.at(button)) << text.toStdString();
        }
    }
    std::fflush(stdout);
    EXPECT_EQ(french.at(QDialogButtonBox::Yes), QStringLiteral("Oui"));
    EXPECT_EQ(french.at(QDialogButtonBox::No), QStringLiteral("Non"));
}

TEST(PrinterOnWindows, FailsWithItsTextsAndListsTheSpoolersQueue)
{
    Printer printer;
    EXPECT_EQ(FailureText([&] { printer.endDocument(); }), kNotPrinting);
    EXPECT_EQ(FailureText([&] { printer.abort(); }), kNotPrinting);
    EXPECT_EQ(FailureText([&] { printer.pageCanvas(); }), kNotPrinting);
    printer.beginDocument(printer.takePageSetup());
    EXPECT_EQ(FailureText([&] { printer.beginDocument(printer.takePageSetup()); }),
              kPrintingInProgress);
    printer.abort();

    const std::vector<QueueEntry> queues = ListQueues();
    ASSERT_FALSE(queues.empty());
    EXPECT_TRUE(queues.front().isDefault);
    const QueueFacts facts = ReadQueueFacts(queues.front().name);
    bool hasA4 = false;
    for (const QueuePaper &paper : facts.papers)
        hasA4 = hasA4 || paper.size.id() == QPageSize::A4;
    EXPECT_TRUE(hasA4);
    ASSERT_GE(facts.defaultResolution, 0);
    EXPECT_EQ(facts.resolutions[facts.defaultResolution].vertical,
              printer.takePageSetup().resolution);

    // The page set-up is the printer's own page: its vertical resolution at
    // HighResolution and its printable area, device pixels.
    const QPrinter own(QPrinterInfo::printerInfo(queues.front().name), QPrinter::HighResolution);
    const PageSetup setup = printer.takePageSetup();
    EXPECT_EQ(setup.queue, queues.front().name);
    EXPECT_EQ(setup.resolution, own.resolution());
    EXPECT_EQ(setup.printableArea, QRect(0, 0, own.width(), own.height()));

    EXPECT_EQ(FailureText([] { ReadQueueFacts(QStringLiteral("no such printer")); }),
              kInvalidPrinter);
    PrintDestination missing;
    missing.kind = PrintDestination::Kind::Queue;
    missing.name = QStringLiteral("no such printer");
    printer.setDestination(missing);
    EXPECT_EQ(FailureText([&] { printer.takePageSetup(); }), kInvalidPrinter);
}

// A printer the spooler holds jobs for, as Windows tells it. Wine lacks
// SetPrinter's PRINTER_CONTROL_PAUSE and keeps a printer's status in its
// registry key, whence it answers GetPrinter; "use printer offline" is the
// printer's attribute, set as Windows' own settings set it.
struct HeldCase {
    const char *name;
    DWORD status;     // the printer's status
    DWORD attributes; // attributes added to the printer's own
};

void PrintTo(const HeldCase &c, std::ostream *os) { *os << c.name; }

const wchar_t kPrintersKey[] = L"System\\CurrentControlSet\\Control\\Print\\Printers\\";

bool SetStatus(const QString &printer, DWORD status)
{
    const std::wstring key = kPrintersKey + printer.toStdWString();
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Status", REG_DWORD, &status,
                           sizeof status) == ERROR_SUCCESS;
}

bool SetAttributes(const QString &printer, DWORD attributes)
{
    std::wstring name = printer.toStdWString();
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, &access))
        return false;
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    bool done = needed > 0 && GetPrinterW(handle, 2, buffer.data(), needed, &needed);
    if (done) {
        reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->Attributes = attributes;
        done = SetPrinterW(handle, 2, buffer.data(), 0);
    }
    ClosePrinter(handle);
    return done;
}

DWORD AttributesOf(const QString &printer)
{
    std::wstring name = printer.toStdWString();
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, nullptr))
        return 0;
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    DWORD attributes = 0;
    if (needed > 0 && GetPrinterW(handle, 2, buffer.data(), needed, &needed))
        attributes = reinterpret_cast<PRINTER_INFO_2W *>(buffer.data())->Attributes;
    ClosePrinter(handle);
    return attributes;
}

class HeldPrinter : public MainWindow, public ::testing::WithParamInterface<HeldCase> {
protected:
    void SetUp() override
    {
        m_queue = ListQueues().at(0).name;
        m_attributes = AttributesOf(m_queue);
        ASSERT_TRUE(SetStatus(m_queue, GetParam().status));
        ASSERT_TRUE(SetAttributes(m_queue, m_attributes | GetParam().attributes));
    }
    // The printer prints again for the tests that follow.
    void TearDown() override
    {
        EXPECT_TRUE(SetStatus(m_queue, 0));
        EXPECT_TRUE(SetAttributes(m_queue, m_attributes));
        EXPECT_NE(ReadQueueFacts(m_queue).state, QueueState::Stopped);
    }

    QString m_queue;
    DWORD m_attributes = 0;
};

// Refused before any job, with the text of a stopped CUPS queue; the
// set-up dialog's facts say it is stopped.
TEST_P(HeldPrinter, IsRefusedBeforeTheJob)
{
    EXPECT_EQ(ReadQueueFacts(m_queue).state, QueueState::Stopped);
    typeSheet(QStringLiteral("15"), QStringLiteral("90"), QStringLiteral("20"));
    widget<QPushButton>("Button1")->click();
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(notices.texts.front(),
              std::string(kErrorPrefix) +
                  galbures::FailureText(kQueueStopped, m_queue).toStdString());
    EXPECT_FALSE(printer.jobInProgress());
}

INSTANTIATE_TEST_SUITE_P(Printers, HeldPrinter,
                         ::testing::Values(HeldCase{"Paused", PRINTER_STATUS_PAUSED, 0},
                                           HeldCase{"Offline", PRINTER_STATUS_OFFLINE, 0},
                                           HeldCase{"UsedOffline", 0,
                                                    PRINTER_ATTRIBUTE_WORK_OFFLINE}),
                         [](const auto &info) { return std::string(info.param.name); });

// Statuses that leave the job to the printer do not stop it.
TEST(PrinterOnWindows, OutOfPaperOrTonerIsNotStopped)
{
    const QString queue = ListQueues().at(0).name;
    ASSERT_TRUE(SetStatus(queue, PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_TONER_LOW));
    const QueueState state = ReadQueueFacts(queue).state;
    EXPECT_TRUE(SetStatus(queue, 0));
    EXPECT_NE(state, QueueState::Stopped);
}

// The installed program, as run-wine-tests.sh's silent install left it.
const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Galbures";

QString EntryValue(const wchar_t *name)
{
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return QString();
    return QString::fromWCharArray(value);
}

// The Start-menu entry, for every user, starts the installed program and
// shows its icon.
TEST(InstalledProgram, StartMenuEntryStartsItWithItsIcon)
{
    const QString location = EntryValue(L"InstallLocation");
    QString program = EntryValue(L"DisplayIcon");
    ASSERT_FALSE(location.isEmpty());
    ASSERT_TRUE(program.endsWith(QStringLiteral(",0"))) << program.toStdString();
    program.chop(2);
    EXPECT_TRUE(program.startsWith(location + QLatin1Char('\\'))) << program.toStdString();
    EXPECT_TRUE(program.endsWith(QStringLiteral("\\galbures.exe"))) << program.toStdString();
    EXPECT_GE(ExtractIconExW(program.toStdWString().c_str(), -1, nullptr, nullptr, 0), 1u);

    wchar_t programs[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs), S_OK);
    const std::wstring link = std::wstring(programs) + L"\\Galbures.lnk";
    // Qt may have begun COM on this thread already.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IShellLinkW *shellLink = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void **>(&shellLink)),
              S_OK);
    IPersistFile *file = nullptr;
    ASSERT_EQ(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)), S_OK);
    ASSERT_EQ(file->Load(link.c_str(), STGM_READ), S_OK)
        << QString::fromStdWString(link).toStdString();
    wchar_t target[MAX_PATH] = {};
    wchar_t icon[MAX_PATH] = {};
    int iconIndex = -1;
    EXPECT_EQ(shellLink->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH), S_OK);
    EXPECT_EQ(shellLink->GetIconLocation(icon, MAX_PATH, &iconIndex), S_OK);
    file->Release();
    shellLink->Release();
    CoUninitialize();
    EXPECT_EQ(QString::fromWCharArray(target).compare(program, Qt::CaseInsensitive), 0)
        << QString::fromWCharArray(target).toStdString();
    EXPECT_EQ(QString::fromWCharArray(icon).compare(program, Qt::CaseInsensitive), 0)
        << QString::fromWCharArray(icon).toStdString();
    EXPECT_EQ(iconIndex, 0);
}

// A calibration for the default printer in the installed program's own
// settings, as the calibration dialog would have stored it; tells the
// measurer the page that program prints of the sheet 15 to 90 mm by 20 mm.
class InstalledProgramsSettings : public MainWindow { };

TEST_F(InstalledProgramsSettings, HoldACalibrationForTheDefaultPrinter)
{
    struct ProgramsNames {
        ProgramsNames()
            : organization(QCoreApplication::organizationName())
            , application(QCoreApplication::applicationName())
        {
            QCoreApplication::setOrganizationName(QStringLiteral("Galbures"));
            QCoreApplication::setApplicationName(QStringLiteral("Galbures"));
        }
        ~ProgramsNames()
        {
            QCoreApplication::setOrganizationName(organization);
            QCoreApplication::setApplicationName(application);
        }
        QString organization, application;
    } names;

    const QString queue = ListQueues().at(0).name;
    const Calibration calibration{1.01, 0.995};
    CalibrationStore().store(queue, calibration);
    const std::optional<Calibration> stored = CalibrationStore().find(queue);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->horizontal, calibration.horizontal);
    EXPECT_EQ(stored->vertical, calibration.vertical);
    ASSERT_TRUE(printer.takePageSetup().calibration.has_value());
    tellTheMeasurer(QStringLiteral(" page_height=%1 calibration=%2,%3")
                        .arg(printer.takePageSetup().pageHeight())
                        .arg(calibration.horizontal)
                        .arg(calibration.vertical)
                        .toStdString());
}

// The installer's or the uninstaller's window, run by run-wine-tests.sh, as
// its user sees it: each page in French, found by its caption and its next
// button's text, whose texts it shows; the test presses that button.
struct WizardPage {
    const char *name;
    const wchar_t *caption;
    const wchar_t *next;                // the text of its button to go on
    std::vector<const wchar_t *> texts; // other texts of the window and the page
    bool pressNext;                     // whether the test goes on
    const wchar_t *checked = nullptr;   // a check box's text, which must be ticked
};

void PrintTo(const WizardPage &page, std::ostream *os) { *os << page.name; }

// The window's controls, the page's among them, with their texts.
std::vector<std::pair<HWND, std::wstring>> ControlsIn(HWND window)
{
    std::vector<std::pair<HWND, std::wstring>> controls;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM into) -> BOOL {
            // Asked of the control itself: GetWindowText of another
            // process's window gives an edit field's first text only.
            wchar_t text[512] = {};
            DWORD_PTR length = 0;
            SendMessageTimeoutW(child, WM_GETTEXT, 512, LPARAM(text), SMTO_ABORTIFHUNG, 2000,
                                &length);
            reinterpret_cast<std::vector<std::pair<HWND, std::wstring>> *>(into)->emplace_back(
                child, text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&controls));
    return controls;
}

std::string WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return QString::fromWCharArray(text).toStdString();
}

// The top-level windows showing `caption` (null: any naming Galbures): NSIS's installer and uninstaller
// keep hidden windows of their own beside the one the user sees.
std::vector<HWND> WindowsCaptioned(const wchar_t *caption)
{
    struct Search {
        const wchar_t *caption;
        std::vector<HWND> found;
    } search{caption, {}};
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            auto *search = reinterpret_cast<Search *>(into);
            wchar_t buffer[256] = {};
            GetWindowTextW(window, buffer, 256);
            // The pages' captions end with a space.
            std::wstring text = buffer;
            while (!text.empty() && text.back() == L' ')
                text.pop_back();
            if (search->caption ? text == search->caption
                                : text.find(L"Galbures") != std::wstring::npos)
                search->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The next button (IDOK in NSIS's window) once it shows `next` and can be
// pressed, and its window; null after a minute, with what the windows
// captioned so show in `shown`.
HWND WaitForPage(const wchar_t *caption, const wchar_t *next, HWND *window, std::string *shown)
{
    for (int i = 0; i < 600; ++i) {
        shown->clear();
        for (HWND candidate : WindowsCaptioned(caption)) {
            HWND button = GetDlgItem(candidate, IDOK);
            wchar_t text[128] = {};
            if (button)
                GetWindowTextW(button, text, 128);
            *shown += " [" + QString::fromWCharArray(text).toStdString() +
                      (button && IsWindowEnabled(button) ? "" : ", disabled") +
                      (IsWindowVisible(candidate) ? "" : ", hidden") + "]";
            if (button && std::wstring(text) == next && IsWindowEnabled(button) &&
                IsWindowVisible(button) && IsWindowVisible(candidate)) {
                *window = candidate;
                return button;
            }
        }
        Sleep(100);
    }
    if (shown->empty()) {
        *shown = " none; the windows about Galbures:";
        for (HWND other : WindowsCaptioned(nullptr))
            *shown += " [" + WindowText(other) + "]";
    }
    return nullptr;
}

class InstallerWindow : public ::testing::TestWithParam<std::vector<WizardPage>> { };

TEST_P(InstallerWindow, ShowsItsPagesInFrench)
{
    for (const WizardPage &page : GetParam()) {
        SCOPED_TRACE(page.name);
        HWND window = nullptr;
        std::string buttons;
        HWND next = WaitForPage(page.caption, page.next, &window, &buttons);
        ASSERT_NE(next, nullptr) << "no window \""
                                 << QString::fromWCharArray(page.caption).toStdString()
                                 << "\" showing its page; their next buttons:" << buttons;
        std::vector<std::pair<HWND, std::wstring>> controls;
        const auto control = [&controls](const wchar_t *text) {
            const auto found = std::find_if(controls.begin(), controls.end(),
                                            [text](const auto &c) { return c.second == text; });
            return found == controls.end() ? nullptr : found->first;
        };
        // The page's own controls come a moment after the buttons' texts.
        const auto complete = [&] {
            for (const wchar_t *text : page.texts)
                if (!control(text))
                    return false;
            return !page.checked || control(page.checked);
        };
        for (int i = 0; i < 100; ++i) {
            controls = ControlsIn(window);
            if (complete())
                break;
            Sleep(100);
        }
        std::string shown;
        for (const auto &c : controls)
            shown += " [" + QString::fromStdWString(c.second).toStdString() + "]";
        for (const wchar_t *text : page.texts)
            EXPECT_NE(control(text), nullptr)
                << QString::fromWCharArray(text).toStdString() << " is not among" << shown;
        if (page.checked) {
            HWND box = control(page.checked);
            ASSERT_NE(box, nullptr)
                << QString::fromWCharArray(page.checked).toStdString() << " is not among" << shown;
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
        }
        if (page.pressNext)
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(next));
    }
}

// Over an earlier install: its folder is offered; the finish page offers to
// start the program, which pressing "Fermer" does.
INSTANTIATE_TEST_SUITE_P(
    Wizards, InstallerWindow,
    ::testing::Values(
        std::vector<WizardPage>{
            {"Welcome", L"Installation de Galbures", L"&Suivant >", {L"Annuler"}, true},
            {"Licence",
             L"Installation de Galbures",
             L"J'a&ccepte",
             {L"< &Précédent", L"Annuler"},
             true},
            {"Folder",
             L"Installation de Galbures",
             L"&Installer",
             {L"C:\\Program Files\\Galbures", L"Annuler"},
             true},
            {"Finish", L"Installation de Galbures", L"&Fermer", {}, true, L"Lancer Galbures"}},
        std::vector<WizardPage>{{"Confirm",
                                 L"Désinstallation de Galbures",
                                 L"&Désinstaller",
                                 {L"Annuler", L"C:\\Program Files\\Galbures\\"},
                                 false}}),
    [](const auto &info) { return info.index == 0 ? "Install" : "Uninstall"; });

// Whether a Galbures runs: its mutex, as the installer looks for it.
bool ProgramRuns()
{
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kRunningMutexName);
    if (!mutex)
        return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(mutex);
    return true;
}

// The installer's or the uninstaller's question while Galbures runs, which
// run-wine-tests.sh started with the program running: in French, with a
// button to try again and one to cancel. The test cancels, or closes the
// program as its user would and tries again.
struct RunningCase {
    const char *name;
    const wchar_t *caption;
    const wchar_t *question;
    bool closeAndRetry;
};

void PrintTo(const RunningCase &c, std::ostream *os) { *os << c.name; }

class ProgramRunning : public ::testing::TestWithParam<RunningCase> { };

TEST_P(ProgramRunning, IsAskedToBeClosed)
{
    const RunningCase &c = GetParam();
    ASSERT_TRUE(ProgramRuns());
    HWND box = nullptr;
    for (int i = 0; i < 600 && !box; ++i) {
        for (HWND window : WindowsCaptioned(c.caption))
            if (IsWindowVisible(window) && GetDlgItem(window, IDRETRY) &&
                GetDlgItem(window, IDCANCEL))
                box = window;
        if (!box)
            Sleep(100);
    }
    std::string others;
    for (HWND other : WindowsCaptioned(nullptr))
        others += " [" + WindowText(other) + "]";
    ASSERT_NE(box, nullptr) << "no question \"" << QString::fromWCharArray(c.caption).toStdString()
                            << "\"; the windows about Galbures:" << others;
    std::string shown;
    bool asked = false;
    for (const auto &control : ControlsIn(box)) {
        shown += " [" + QString::fromStdWString(control.second).toStdString() + "]";
        asked = asked || control.second == c.question;
    }
    EXPECT_TRUE(asked) << QString::fromWCharArray(c.question).toStdString() << " is not among"
                       << shown;
    if (!c.closeAndRetry) {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     LPARAM(GetDlgItem(box, IDCANCEL)));
        return;
    }
    int closed = 0;
    for (HWND window : WindowsCaptioned(L"Galbures"))
        if (IsWindowVisible(window) && PostMessageW(window, WM_CLOSE, 0, 0))
            ++closed;
    EXPECT_EQ(closed, 1) << "the program's windows:" << others;
    for (int i = 0; i < 300 && ProgramRuns(); ++i)
        Sleep(100);
    EXPECT_FALSE(ProgramRuns()) << "the program closed, its mutex stays";
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDRETRY, BN_CLICKED),
                 LPARAM(GetDlgItem(box, IDRETRY)));
}

INSTANTIATE_TEST_SUITE_P(
    Questions, ProgramRunning,
    ::testing::Values(
        RunningCase{"InstallerCancelled", L"Installation de Galbures",
                    L"Galbures est ouvert et ne peut pas être remplacé. Fermez-le, puis réessayez.",
                    false},
        RunningCase{"UninstallerCancelled", L"Désinstallation de Galbures",
                    L"Galbures est ouvert et ne peut pas être supprimé. Fermez-le, puis réessayez.",
                    false},
        RunningCase{"InstallerRetried", L"Installation de Galbures",
                    L"Galbures est ouvert et ne peut pas être remplacé. Fermez-le, puis réessayez.",
                    true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindow, WithNoPrinterPrintingSaysSoAndStartsNoJob)
{
    EXPECT_TRUE(ListQueues().empty());
    widget<QPushButton>("Button1")->click();
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_EQ(notices.texts.front(), kNoPrinterText);
    EXPECT_FALSE(printer.jobInProgress());
}

} // namespace
} // namespace galbures::test

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Settings (a printer's calibration) of their own, apart from the program's.
    QCoreApplication::setOrganizationName(QStringLiteral("Galbures tests"));
    QCoreApplication::setApplicationName(QStringLiteral("galbures_wine_tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
