#pragma once

#include <QFileDialog>

namespace galbures {

// The file chooser behind "Parcourir…": Qt's own dialog rather than the
// desktop's, so that it speaks French whatever the user's language, with
// sizes, types and dates in French and every column wide enough for its
// heading and its content.
class PdfFileChooser : public QFileDialog {
    Q_OBJECT

public:
    // Opens on the file `typed` names, or on the home folder.
    PdfFileChooser(QWidget *parent, const QString &title, const QString &typed);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitColumns();
};

} // namespace galbures
