#pragma once
// Handles the next modal window of a Qt test (error boxes of failure paths,
// file dialogs) as soon as it shows. The window is looked for every few
// milliseconds until a deadline: one that never comes lets the test go on and
// fail on what it expected, instead of hanging it.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

namespace testsupport {

// Calls `act` with the next modal window, on the user-interface thread.
inline void OnNextModalWindow(std::function<void(QWidget*)> act, int deadlineMs = 10000) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act = std::move(act), deadlineMs] {
        QWidget* window = QApplication::activeModalWidget();
        if (window) act(window);
        if (window || clock->elapsed() > deadlineMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Closes the next modal window; the shared text becomes its message when it
// is a message box, and stays empty while none showed.
inline std::shared_ptr<QString> CloseNextModalBox(int deadlineMs = 10000) {
    auto text = std::make_shared<QString>();
    OnNextModalWindow(
        [text](QWidget* window) {
            if (auto* message = qobject_cast<QMessageBox*>(window)) *text = message->text();
            window->close();
        },
        deadlineMs);
    return text;
}

}  // namespace testsupport
