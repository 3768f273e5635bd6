#include "PdfFileChooser.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace galbures {

namespace {

const char *const kPdfFilter = "Fichiers PDF (*.pdf)";
const char *const kPdfSuffix = "pdf";
const char *const kDetailsContext = "galbures::FileChooser";

// The columns of Qt's file list.
enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn };

// The widest size and date the list can show, for the widths of their
// columns: 1023.9 Gio, and a date whose day, month and hour all take two
// digits.
constexpr qint64 kWidestSize = 1099404253593LL;
const QDateTime kWidestDate(QDate(2088, 12, 28), QTime(22, 58));

QLocale french() { return QLocale(QLocale::French, QLocale::France); }

// Qt writes sizes and dates in the system's language and file types in the
// default locale's: here they are written in French.
class FrenchFileDetails final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn:
            return files->isDir(source) ? QString()
                                        : french().formattedDataSize(files->size(source));
        case DateColumn:
            return french().toString(files->lastModified(source), QLocale::ShortFormat);
        case TypeColumn:
            // A type Qt names in English, from the system's list of types.
            return QCoreApplication::translate(
                kDetailsContext, QIdentityProxyModel::data(index, role).toString().toUtf8());
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

PdfFileChooser::PdfFileChooser(QWidget *parent, const QString &title, const QString &typed)
    : QFileDialog(parent, title)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setProxyModel(new FrenchFileDetails(this));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QString::fromUtf8(kPdfFilter));
    // Also makes the overwrite question ask about the file that will be written.
    setDefaultSuffix(QLatin1String(kPdfSuffix));
    if (typed.isEmpty())
        setDirectory(QDir::homePath());
    else
        selectFile(QFileInfo(typed).absoluteFilePath());
}

void PdfFileChooser::showEvent(QShowEvent *event)
{
    QFileDialog::showEvent(event);
    fitColumns();
}

// Each column as wide as its heading and its widest content, and the
// window wide enough to show them all.
void PdfFileChooser::fitColumns()
{
    auto *list = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!list)
        return;
    QHeaderView &header = *list->header();
    const QFontMetrics metrics = list->fontMetrics();
    // Room the list's cells take around their text.
    const int padding = 2 * metrics.averageCharWidth();
    const QString widest[] = {
        QString(),
        french().formattedDataSize(kWidestSize),
        QCoreApplication::translate(kDetailsContext, "PDF document"),
        french().toString(kWidestDate, QLocale::ShortFormat),
    };
    int total = 0;
    for (int column = 0; column < header.count(); ++column) {
        int width = std::max(header.sectionSize(column), header.sectionSizeHint(column));
        if (column < static_cast<int>(std::size(widest)) && !widest[column].isEmpty())
            width = std::max(width, metrics.horizontalAdvance(widest[column]) + padding);
        header.resizeSection(column, width);
        total += width;
    }
    const int scrollBar = list->verticalScrollBar()->sizeHint().width();
    const int missing = total + scrollBar - list->viewport()->width();
    if (missing > 0)
        resize(width() + missing, height());
}

} // namespace galbures
