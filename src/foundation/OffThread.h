#pragma once
// OffThread: a call that waits on a network peer, run on a thread of its own while the event loop goes on.
#include <QString>

#include <functional>
#include <type_traits>

namespace zelt {

// What the operator is shown while a call waits on a network peer: the window layer
// puts one in place (busy cursor, a line saying what the program waits for, the
// operator's clicks meanwhile dropped rather than kept for later); without one (the
// headless supervisor, tests) nothing is shown.
class WaitPresenter
{
public:
    virtual ~WaitPresenter() = default;
    virtual void BeginWait(const QString &what) = 0;
    virtual void EndWait() = 0;
};

void SetWaitPresenter(WaitPresenter *presenter);
WaitPresenter *CurrentWaitPresenter();

// Runs work on a thread of its own and keeps this thread's event loop running until it
// has ended, so that the link to the control stays served and the windows painted while
// a peer takes its time. The work must touch nothing this thread uses meanwhile: it gets
// its own connection (a gSOAP context, a curl handle) and hands its result back when it
// ends. what says what the program waits for, in the operator's words.
void RunOffThread(const QString &what, const std::function<void()> &work);

template <typename Work>
auto RunOffThreadFor(const QString &what, Work &&work) -> std::invoke_result_t<Work &>
{
    using Result = std::invoke_result_t<Work &>;
    if constexpr (std::is_void_v<Result>) {
        RunOffThread(what, work);
    } else {
        Result result{};
        RunOffThread(what, [&] { result = work(); });
        return result;
    }
}

} // namespace zelt
