#pragma once
// The one way a worker reaches the user-interface thread. A call is queued
// to the application object and runs there only while its receiver (the page
// that made the poster) still exists, so a worker whose page went meanwhile
// calls nothing. Calls carry value copies; nothing waits on the window but
// AskUiThread, and that wait ends when the worker is asked to stop.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

using UiPoster = std::function<void(std::function<void()>)>;

// Made on the user-interface thread, handed to the worker's task.
inline UiPoster MakeUiPoster(QObject* receiver) {
    return [guard = QPointer<QObject>(receiver)](std::function<void()> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, call = std::move(call)] {
                if (guard) call();
            },
            Qt::QueuedConnection);
    };
}

// From a worker: runs `question` on the user-interface thread through `post`
// and waits for its answer; `whenStopped` once `stop` is asked before the
// question ran. The receiver must stop the worker before it goes: a question
// posted to a receiver that is gone is dropped. The question may use what the
// caller's frame holds: it is never started after the caller gave up.
template <typename Answer>
Answer AskUiThread(const UiPoster& post, std::stop_token stop, std::function<Answer()> question, Answer whenStopped) {
    struct Exchange {
        std::mutex lock;
        std::condition_variable_any answered;
        std::optional<Answer> answer;
        bool abandoned = false;
    };
    auto exchange = std::make_shared<Exchange>();
    // The receiver's guard drops the call when the page is gone: its
    // destructor stops the worker, which wakes the wait below.
    post([exchange, &question] {
        // Held while the question runs, so the caller cannot give up halfway.
        std::lock_guard lock(exchange->lock);
        if (exchange->abandoned) return;
        exchange->answer = question();
        exchange->answered.notify_all();
    });
    std::unique_lock lock(exchange->lock);
    if (exchange->answered.wait(lock, stop, [&] { return exchange->answer.has_value(); })) return *exchange->answer;
    exchange->abandoned = true;
    return whenStopped;
}
