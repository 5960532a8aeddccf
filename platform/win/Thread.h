// Threads and synchronisation: re-entrant critical sections, events and a
// thread object that can start suspended.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A re-entrant lock: the owning thread may enter it again.
class CCriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

    // For std::lock_guard and std::unique_lock.
    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for the lifetime of a scope.
class CAutoLock {
public:
    explicit CAutoLock(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CAutoLock() { m_section.Leave(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCriticalSection& m_section;
};

namespace platform {

// An event that is set and waited for; an auto-reset event lets one waiter
// through per Set, a manual-reset event stays set until Reset.
class CEvent {
public:
    explicit CEvent(bool manualReset = false, bool initiallySet = false)
        : m_manualReset(manualReset), m_set(initiallySet) {}

    void Set();
    void Reset();
    // Waits up to 'milliseconds' (negative: for ever); true when the event was set.
    bool Wait(int milliseconds = -1);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_manualReset;
    bool m_set;
};

// A thread running one function. Created suspended, it waits for Resume
// before it starts the function.
class CThread {
public:
    CThread() = default;
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread; false when it is already started.
    bool Start(std::function<void()> body, bool suspended = false);
    // Lets a suspended thread run.
    void Resume();
    // Waits for the function to return.
    void Join();
    bool IsStarted() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
    CEvent m_resume{true, false};
};

}  // namespace platform

// The engine's code calls these by their short names.
using platform::CEvent;
using platform::CThread;
