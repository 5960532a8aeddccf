/*
 * Implements events on a mutex, a condition variable and a flag, and a thread whose body first
 * waits on a manual-reset event so that it can start suspended.
 */
#include "platform/win/Thread.h"

#include <chrono>

namespace platform {

void CEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    // A manual-reset event releases every waiter; an auto-reset one wakes one, and that waiter
    // clears the flag in Wait.
    if (m_manualReset) {
        m_condition.notify_all();
    } else {
        m_condition.notify_one();
    }
}

void CEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool CEvent::Wait(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto isSet = [this] { return m_set; };
    if (milliseconds < 0) {
        m_condition.wait(lock, isSet);
    } else if (!m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet)) {
        return false;
    }
    if (!m_manualReset) m_set = false;
    return true;
}

CThread::~CThread() {
    // A thread still waiting to be resumed is let go, then joined.
    if (m_thread.joinable()) {
        // Resuming first lets a thread still suspended run its body and end, so the join cannot
        // block for ever.
        Resume();
        m_thread.join();
    }
}

bool CThread::Start(std::function<void()> body, bool suspended) {
    if (m_thread.joinable()) return false;
    if (suspended) {
        m_resume.Reset();
    } else {
        m_resume.Set();
    }
    m_thread = std::thread([this, body = std::move(body)] {
        m_resume.Wait();
        body();
    });
    return true;
}

void CThread::Resume() { m_resume.Set(); }

void CThread::Join() {
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace platform
