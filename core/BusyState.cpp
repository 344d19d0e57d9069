/*
 * Counts nested guards in one shared depth and queues work that arrives meanwhile; the outermost
 * leave reports idle, then drains the queue.
 */
#include "core/BusyState.h"

BusyState& BusyState::get()
{
    static BusyState state;
    return state;
}

void BusyState::whenIdle(std::function<void()> fn)
{
    if (isBusy())
        pending_.push_back(std::move(fn));
    else
        fn();
}

BusyState::Guard::Guard() { BusyState::get().enter(); }
BusyState::Guard::~Guard() { BusyState::get().leave(); }

void BusyState::enter()
{
    if (depth_++ == 0 && onChange)
        onChange(true);
}

void BusyState::leave()
{
    if (--depth_ > 0)
        return;
    if (onChange)
        onChange(false);
    // Waiting work runs in order; any of it may set the state again.
    while (!pending_.empty() && !isBusy()) {
        auto fn = std::move(pending_.front());
        // Erased before the call, because fn may itself add to or drain the queue.
        pending_.erase(pending_.begin());
        fn();
    }
}
