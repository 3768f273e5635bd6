#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Acting on the main window and its modal dialogs as a user does.
namespace galbures::test {

// Longest a dialog may take to come up before the test gives up on it.
inline constexpr int kDialogWaitMs = 5000;

// Runs `act` on the next modal dialog of type T once it is up. If none
// comes within kDialogWaitMs, or it stays up after `act`, it is closed
// and the test fails, so that a dialog never hangs the run.
template <typename T>
inline void WhenModalOpens(std::function<void(T *)> act)
{
    auto waited = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog) {
            *waited += 10;
            if (*waited > kDialogWaitMs) {
                ADD_FAILURE() << "no " << T::staticMetaObject.className() << " came up";
                *poll = nullptr;
                return;
            }
            QTimer::singleShot(10, qApp, *poll);
            return;
        }
        act(dialog);
        QPointer<QDialog> still(dialog);
        QTimer::singleShot(kDialogWaitMs, dialog, [still] {
            if (still && still->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                still->done(QDialog::Rejected);
            }
        });
        // Breaks the poll's hold on itself; the timers run copies of it.
        *poll = nullptr;
    };
    QTimer::singleShot(0, qApp, *poll);
}

inline void Click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace galbures::test
