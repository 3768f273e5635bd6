// Qt's own dialogs as the program shows them, in French whatever the
// locale the test runs in (the suite runs it under C.UTF-8 and
// fr_FR.UTF-8): the file chooser behind "Parcourir…" and the standard
// buttons of message boxes and button rows. Every text is read twice, with
// the program's catalogues and with none: one that stays the same was left
// in English, unless it is no word (a file name, a path, a number) or a
// word French shares with English.

#include "FrenchTranslations.h"
#include "PrinterSetupDialog.h"
#include "QueueSource.h"
#include "SetUpDriving.h"
#include "WindowDriving.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

namespace galbures::test {
namespace {

// Words French writes as English does.
const QStringList kSharedWords = {QStringLiteral("OK"), QStringLiteral("Type")};
// The program's own texts in the chooser, French in both readings: its
// title, its filter, and the size, type and date of each file (checked
// apart against the files).
const QStringList kOwnTexts = {QStringLiteral("Fichier PDF"),
                               QStringLiteral("Fichiers PDF (*.pdf)")};
// Matches only the display keys AddViewTexts builds for columns 1 to 3, such as one ending in
// "/cell(0,2)". The names in column 0, "/cell(0,0)", don't match, and neither do the tooltip keys:
// they end in "/tip", after the closing parenthesis the pattern is anchored to.
const QRegularExpression kOwnDetails(QStringLiteral("/cell\\(.*,[123]\\)$"));

// No spooler: the form offers the PDF file alone.
class NoQueues final : public QueueSource {
public:
    std::vector<QueueEntry> queues() override { return {}; }
    QueueFacts facts(const QString &) override { return {}; }
};

// Every text a dialog shows, each under a key that names where it is.
using Texts = std::map<QString, QString>;

// Reads the model, not the painted view, so columns that are hidden or scrolled away count too.
// Only the rows directly under the view's root are walked, which for a file list is the folder on
// show and not what its subfolders hold.
void AddViewTexts(QAbstractItemView *view, const QString &at, Texts &texts)
{
    QAbstractItemModel *model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
        for (int column = 0; column < model->columnCount(root); ++column) {
            const QModelIndex index = model->index(row, column, root);
            const QString cell = at + QStringLiteral("/cell(%1,%2)").arg(row).arg(column);
            texts[cell] = index.data().toString();
            texts[cell + QStringLiteral("/tip")] = index.data(Qt::ToolTipRole).toString();
        }
}

// Collects from the whole widget tree, hidden widgets included. No key contains a translated text:
// each is built from class names, object names and positions, so the French and the English
// reading of the same widget land on the same key and can be compared.
Texts TextsOf(QWidget *dialog)
{
    Texts texts;
    texts[QStringLiteral("title")] = dialog->windowTitle();
    QList<QWidget *> widgets = dialog->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QString at =
            QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
        auto add = [&](const QString &what, const QString &text) { texts[at + what] = text; };
        add(QStringLiteral("/tooltip"), w->toolTip());
        add(QStringLiteral("/whatsThis"), w->whatsThis());
        add(QStringLiteral("/accessibleName"), w->accessibleName());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(QStringLiteral("/text"), label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(QStringLiteral("/text"), button->text());
        if (auto *line = qobject_cast<QLineEdit *>(w))
            add(QStringLiteral("/placeholder"), line->placeholderText());
        if (auto *box = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < box->count(); ++i)
                add(QStringLiteral("/item%1").arg(i), box->itemText(i));
        // The header test has to come first: QHeaderView is itself a QAbstractItemView, and in the
        // other branch its cells would be read in place of its section headings.
        if (auto *header = qobject_cast<QHeaderView *>(w)) {
            for (int i = 0; i < header->count(); ++i)
                add(QStringLiteral("/section%1").arg(i),
                    header->model()->headerData(i, header->orientation()).toString());
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            AddViewTexts(view, at, texts);
        }
    }
    const QList<QAction *> actions = dialog->findChildren<QAction *>();
    // The index keeps actions apart that have the same object name or none. It pairs the two
    // readings only as long as the dialog creates its actions in the same order each time.
    for (int i = 0; i < actions.size(); ++i) {
        const QAction *action = actions.at(i);
        const QString at = QStringLiteral("action%1:").arg(i) + action->objectName();
        texts[at + QStringLiteral("/text")] = action->text();
        texts[at + QStringLiteral("/tip")] = action->toolTip();
    }
    return texts;
}

class QtDialogsFrench : public ::testing::Test {
protected:
    // Leaves exactly two entries, a folder and a file, which is the row count WithChooser waits
    // for. The file holds 15 bytes, 9 for the first line and 6 for the second, and
    // TheFileListsDetailsAreFrench expects that size: change one and the others must follow.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("plans")));
        QFile earlier(m_dir.filePath(QStringLiteral("earlier.pdf")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("%PDF-1.4\n%%EOF\n");
    }
    // Translators belong to the application, not to the fixture, so a test that stops early with
    // the catalogues removed would leave the next one in English.
    void TearDown() override { Translate(true); }

    // With the program's catalogues, or with none.
    static void Translate(bool french)
    {
        // Finds the translators through their parent, so only those parented to the application
        // are dropped. Clearing comes first in both cases, so asking for French twice doesn't
        // install the catalogues twice. The list is a copy, which is why deleting inside the loop
        // is fine.
        for (QTranslator *t : qApp->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        if (french)
            InstallFrenchTranslations(*qApp);
    }

    // Opens the chooser from the set-up form, waits for its list of files,
    // runs `act` on it and closes it.
    void WithChooser(const std::function<void(QFileDialog *)> &act)
    {
        // Declared before the form, which is given a reference to it, so that it is destroyed
        // after the form.
        NoQueues queues;
        PrinterSetupDialog form(queues, PrintDestination{});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        const SetUpForm setUp(&form);
        setUp.file()->setText(m_dir.filePath(QStringLiteral("gauge.pdf")));
        bool opened = false;
        // Set up before the click below, since the chooser is modal and it is this callback that
        // closes it.
        WhenModalOpens<QFileDialog>([&](QFileDialog *files) {
            opened = true;
            auto *list = files->findChild<QTreeView *>(QStringLiteral("treeView"));
            EXPECT_NE(list, nullptr);
            if (list) {
                // The file system model fills in the background, names first and details later, so
                // the row count alone is not enough. Row 1 is the file, as the folder sorts before
                // it, and its size in column 1 must have arrived; the folder's own size stays
                // empty and would never end the wait.
                EXPECT_TRUE(QTest::qWaitFor([list] {
                    return list->model()->rowCount(list->rootIndex()) == 2 &&
                           !list->model()
                                ->index(1, 1, list->rootIndex())
                                .data()
                                .toString()
                                .isEmpty();
                }));
            }
            // Lets the event loop run a little longer, so that updates still queued after the last
            // row came in are handled before `act` reads or measures.
            QTest::qWait(50);
            // A failed ASSERT inside `act` returns from `act` alone, so the reject below still
            // closes the chooser.
            act(files);
            files->reject();
        });
        Click(setUp.part<QPushButton>("BrowseButton"));
        // Without this a chooser that never came up would let a test pass with none of its checks
        // run.
        EXPECT_TRUE(opened);
    }

    QTemporaryDir m_dir;
};

// A text no translation touches: no letters, a path or a file name.
bool NoWord(const QString &text, const QStringList &names)
{
    // Any Unicode letter, accented ones included. "15" or "..." has none and is no word;
    // "/tmp/plans" has letters but counts as a path for its slash; "plans" alone is excused only
    // through `names`.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    return !text.contains(letter) || text.contains(QLatin1Char('/')) || names.contains(text);
}

TEST_F(QtDialogsFrench, EveryTextOfTheFileChooserIsFrench)
{
    // Each reading opens a new form and chooser, built under the catalogues then in force. French
    // is restored before the first assertion that can end the test.
    Texts french, english;
    WithChooser([&](QFileDialog *files) { french = TextsOf(files); });
    Translate(false);
    WithChooser([&](QFileDialog *files) { english = TextsOf(files); });
    Translate(true);

    // A floor on what was collected: with a nearly empty map the loop below would pass without
    // having compared anything.
    ASSERT_GT(french.size(), 40u);
    const QStringList names = {QStringLiteral("plans"), QStringLiteral("earlier.pdf"),
                               QDir::home().dirName(), QFileInfo(m_dir.path()).fileName()};
    int compared = 0;
    for (const auto &[at, text] : french) {
        if (text.isEmpty() || NoWord(text, names) || kSharedWords.contains(text) ||
            kOwnTexts.contains(text) || at.contains(kOwnDetails))
            continue;
        const auto other = english.find(at);
        ASSERT_NE(other, english.end()) << "no English reading of " << at.toStdString();
        ++compared;
        EXPECT_NE(text, other->second)
            << at.toStdString() << " left in English: " << text.toStdString();
    }
    // The same guard after the filters: if the exclusions grew to swallow nearly every text, the
    // test would fail here and not pass for want of work.
    EXPECT_GT(compared, 20);
}

// The list's own details: the program writes them in French in both runs,
// so they are checked against what the files are.
TEST_F(QtDialogsFrench, TheFileListsDetailsAreFrench)
{
    WithChooser([&](QFileDialog *files) {
        auto *list = files->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        const QAbstractItemModel &model = *list->model();
        const QLocale french(QLocale::French, QLocale::France);
        const QFileInfo earlier(m_dir.filePath(QStringLiteral("earlier.pdf")));
        // Keyed by the name in column 0, so the checks don't depend on the order in which the rows
        // are listed. Each list holds name, size, type and date.
        std::map<QString, QStringList> rows;
        for (int row = 0; row < model.rowCount(list->rootIndex()); ++row)
            for (int column = 0; column < 4; ++column)
                rows[model.index(row, 0, list->rootIndex()).data().toString()]
                    << model.index(row, column, list->rootIndex()).data().toString();
        // Takes size and type only; a folder has no size, and its date is left unchecked.
        EXPECT_EQ(rows[QStringLiteral("plans")].mid(1, 2),
                  (QStringList{QString(), QStringLiteral("Dossier")}));
        EXPECT_EQ(rows[QStringLiteral("earlier.pdf")].mid(1),
                  (QStringList{QStringLiteral("15 octets"), QStringLiteral("document PDF"),
                               french.toString(earlier.lastModified(), QLocale::ShortFormat)}));
    });
}

// No heading and no cell cut short, every column in sight.
TEST_F(QtDialogsFrench, TheFileChooserCutsNothing)
{
    WithChooser([&](QFileDialog *files) {
        auto *list = files->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        // The header and cells measured below belong to the tree of the detail view, so that view
        // must be the one laid out.
        files->setViewMode(QFileDialog::Detail);
        const QHeaderView &header = *list->header();
        for (int column = 0; column < header.count(); ++column) {
            const QString heading = header.model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column))
                << heading.toStdString();
            // The right edge of each section, measured in the viewport, must not pass the
            // viewport's width; a column reached only by scrolling fails here.
            EXPECT_LE(header.sectionViewportPosition(column) + header.sectionSize(column),
                      list->viewport()->width())
                << heading.toStdString() << " out of sight";
        }
        const QAbstractItemModel &model = *list->model();
        for (int row = 0; row < model.rowCount(list->rootIndex()); ++row)
            for (int column = 0; column < model.columnCount(list->rootIndex()); ++column) {
                const QModelIndex index = model.index(row, column, list->rootIndex());
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.features |= QStyleOptionViewItem::HasDisplay;
                // The name column also shows the file's icon, so the width it needs includes that.
                if (column == 0)
                    option.features |= QStyleOptionViewItem::HasDecoration;
                const int needed =
                    list->itemDelegateForIndex(index)->sizeHint(option, index).width();
                EXPECT_GE(list->visualRect(index).width(), needed)
                    << index.data().toString().toStdString();
            }
    });
}

// The chooser asks before replacing a file, in French.
TEST_F(QtDialogsFrench, TheChoosersReplaceQuestionIsFrench)
{
    QString question;
    QStringList buttons;
    WithChooser([&](QFileDialog *files) {
        // Registered from inside the chooser's own callback and before the accept button is
        // clicked: the question is a second modal dialog on top of the first.
        WhenModalOpens<QMessageBox>([&](QMessageBox *box) {
            question = box->text();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text().remove(QLatin1Char('&'));
            // Declines the replacement, so the chooser stays open for WithChooser to close and
            // earlier.pdf is left alone.
            box->reject();
        });
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("earlier.pdf"));
        auto *box = files->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        ASSERT_NE(box, nullptr);
        // The button is found by its role, since its text is one of the things translated.
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                Click(b);
    });
    EXPECT_EQ(question, QStringLiteral("Le fichier earlier.pdf existe déjà.\n"
                                       "Voulez-vous le remplacer\u00a0?"));
    // The order of the buttons follows the platform's layout, so they are sorted before comparing.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Non"), QStringLiteral("Oui")}));
}

// Every standard button, in a button row and in a message box with its
// details button.
TEST_F(QtDialogsFrench, EveryStandardButtonIsFrench)
{
    auto read = [] {
        Texts texts;
        QDialogButtonBox row;
        // Standard buttons are single bits, so doubling visits each one from first to last. That
        // is 18 buttons, from 0x400 to 0x8000000, and the size check below asks for more than 18
        // so that the message box must have added its own.
        for (int b = QDialogButtonBox::FirstButton; b <= QDialogButtonBox::LastButton; b <<= 1)
            if (QPushButton *button = row.addButton(QDialogButtonBox::StandardButton(b)))
                texts[QString::number(b)] = button->text();
        QMessageBox box(QMessageBox::Question, QStringLiteral("Galbures"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDetailedText(QStringLiteral("..."));
        // show() doesn't block as exec() would, so the lambda can read the buttons and return.
        box.show();
        for (QAbstractButton *button : box.buttons())
            texts[QStringLiteral("box:") + QString::number(box.standardButton(button))] =
                button->text();
        box.hide();
        return texts;
    };
    const Texts french = read();
    Translate(false);
    const Texts english = read();
    Translate(true);
    ASSERT_EQ(french.size(), english.size());
    ASSERT_GT(french.size(), 18u);
    for (const auto &[button, text] : french) {
        EXPECT_FALSE(text.isEmpty()) << button.toStdString();
        // "OK" is the same in both languages, so for it only the check that it isn't empty
        // applies.
        if (!kSharedWords.contains(text)) {
            EXPECT_NE(text, english.at(button))
                << button.toStdString() << ": " << text.toStdString();
        }
    }
}

} // namespace
} // namespace galbures::test
