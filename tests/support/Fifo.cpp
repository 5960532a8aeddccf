/*
 * Makes FIFOs for tests and guards calls that might block opening one: the watchdog thread waits
 * 10 s for the done flag, then reopens each FIFO every 100 ms until the call finishes.
 */
#include "support/Fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }

bool ReturnsPromptly(const std::function<void()>& call, const std::vector<std::string>& fifos) {
    using namespace std::chrono_literals;
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false, late = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (returned.wait_for(lock, 10s, [&] { return done; })) return;
        late = true;
        while (!returned.wait_for(lock, 100ms, [&] { return done; })) {
            for (const std::string& fifo : fifos) {
                for (int end : {O_RDONLY, O_WRONLY}) {
                    // O_NONBLOCK keeps the watchdog from blocking itself; the brief open releases
                    // a peer waiting at the other end.
                    const int fd = open(fifo.c_str(), end | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) close(fd);
                }
            }
        }
    });
    call();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    returned.notify_all();
    watchdog.join();
    return !late;
}
