#include "MessageBoxNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace galbures {

MessageBoxNotice::MessageBoxNotice(QWidget *parent)
    : m_parent(parent)
{ }

void MessageBoxNotice::alert(const std::string &text)
{
    QApplication::beep();
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(text), QMessageBox::NoButton, m_parent);
    // Messages carry names and reasons from outside: never read as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace galbures
