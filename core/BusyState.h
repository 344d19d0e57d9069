#pragma once

#include <functional>
#include <vector>

// One busy state for the work that must not be re-entered from inside its own event
// pumping: a firmware load, a download, a device check. Work that arrives while it is
// set waits until it clears.
class BusyState {
public:
    static BusyState& get();

    bool isBusy() const { return depth_ > 0; }

    // Runs fn now when idle, otherwise once the busy state has cleared.
    void whenIdle(std::function<void()> fn);

    // Holds the busy state for the lifetime of the guard.
    class Guard {
    public:
        Guard();
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    };

    // Called whenever the state changes (the main window updates its controls).
    std::function<void(bool busy)> onChange;

private:
    void enter();
    void leave();

    int depth_ = 0;
    std::vector<std::function<void()>> pending_;
};
