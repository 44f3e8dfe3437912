#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <type_traits>
#include <utility>

// The one way work on another thread hands its result to the main thread. Callable from any thread.
// The work is posted to the application object, not to the receiver, and the receiver is tested
// there, on the main thread, where it is destroyed: a test on the worker thread could pass just
// before the receiver goes. The QPointer must be taken on the main thread, before the work starts.
// `work(receiver)` runs only if the receiver still lives; otherwise it is dropped unrun (captured
// values are then released on the main thread). Nothing runs once the application object is gone.
template<typename Receiver, typename Work>
void postToMainThread(QPointer<Receiver> receiver, Work&& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [receiver = std::move(receiver), work = std::forward<Work>(work)]() mutable {
            if (Receiver* alive = receiver.data()) {
                if constexpr (std::is_invocable_v<Work&, Receiver*>)
                    work(alive);
                else
                    work();
            }
        },
        Qt::QueuedConnection);
}

// Runs `work(result)` on the main thread once `future` finished, while `receiver` lives: at once when
// the future finished there, else posted; dropped unrun when the receiver is gone. QFuture's own
// then(context, ...) requires the context to outlive the future (it asserts otherwise), and a
// model whose tab was closed mid-operation does not. Call on the main thread.
template<typename T, typename Receiver, typename Work>
void onMainThread(QFuture<T> future, Receiver* receiver, Work&& work)
{
    future.then(QtFuture::Launch::Sync,
                [guard = QPointer<Receiver>(receiver), work = std::forward<Work>(work)](T result) mutable {
                    QCoreApplication* app = QCoreApplication::instance();
                    if (app && QThread::currentThread() == app->thread()) {
                        if (guard)
                            work(std::move(result));
                        return;
                    }
                    postToMainThread(guard, [work = std::move(work), result = std::move(result)]() mutable {
                        work(std::move(result));
                    });
                });
}

// Runs `work()` on a thread of the global pool, then `done(result)` on the main thread while
// `receiver` lives. The worker posts its result itself: nothing is attached to a future that may be
// finishing meanwhile (Qt 6.4 runs a continuation attached at that moment on the finishing thread,
// unguarded). Call on the main thread.
template<typename Receiver, typename Work, typename Done>
void runThenOnMainThread(Receiver* receiver, Work&& work, Done&& done)
{
    QThreadPool::globalInstance()->start([guard = QPointer<Receiver>(receiver),
                                          work = std::forward<Work>(work),
                                          done = std::forward<Done>(done)]() mutable {
        postToMainThread(guard,
                         [done = std::move(done), result = work()]() mutable { done(std::move(result)); });
    });
}
