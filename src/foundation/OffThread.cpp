#include "OffThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <memory>

namespace zelt {

namespace {

WaitPresenter *presenter = nullptr;

} // namespace

void SetWaitPresenter(WaitPresenter *waitPresenter)
{
    presenter = waitPresenter;
}

WaitPresenter *CurrentWaitPresenter()
{
    return presenter;
}

void RunOffThread(const QString &what, const std::function<void()> &work)
{
    // Without an event loop to keep running (no application object, or a thread of its
    // own) there is nothing to gain from a second thread.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    WaitPresenter *shown = presenter;
    if (shown)
        shown->BeginWait(what);
    thread->start();
    loop.exec();
    // The finished signal comes as the thread's function has returned; the wait makes
    // what it wrote visible here.
    thread->wait();
    if (shown)
        shown->EndWait();
}

} // namespace zelt
