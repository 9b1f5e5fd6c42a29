#pragma once
// Cancellation of a device operation. The scheduler gives every operation a flag and makes it the
// current flag of the worker thread while the operation's worker runs, so that the terminal
// sessions the drivers open end soon after the window thread cancels, without the drivers passing
// anything along.

#include <atomic>

class CancelFlag {
public:
    // Any thread.
    void Cancel() { mCancelled.store(true, std::memory_order_release); }
    bool IsCancelled() const { return mCancelled.load(std::memory_order_acquire); }

    // The flag of the operation whose worker runs on this thread, or null.
    static const CancelFlag* Current();
    // True when this thread runs an operation that has been cancelled.
    static bool CurrentIsCancelled()
    {
        const CancelFlag* flag = Current();
        return flag && flag->IsCancelled();
    }

    // Makes a flag the current one of this thread for the life of the scope.
    class Scope {
    public:
        explicit Scope(const CancelFlag* flag);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const CancelFlag* mPrevious;
    };

private:
    std::atomic<bool> mCancelled{false};
};
