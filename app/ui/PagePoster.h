#pragma once
// How a page's worker reaches the page: the call is queued to the
// user-interface thread and runs there only while the page still exists, so
// a worker that outlives its page (the window closed during a query) calls
// nothing.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <functional>

// Made on the user-interface thread, handed to the worker's task.
inline std::function<void(std::function<void()>)> MakePagePoster(QObject* page) {
    return [guard = QPointer<QObject>(page)](std::function<void()> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, call = std::move(call)] {
                if (guard) call();
            },
            Qt::QueuedConnection);
    };
}
