/*
 * Wraps positioned POSIX file calls for packages and adds a test fault model on top. Each write,
 * resize, sync and rename first passes Admit, which, once any hook is set, counts the operation
 * under one mutex and decides whether it fails; reads are never counted. With the journal on,
 * writes and resizes log the bytes they replace. SyncFile empties that log, and LoseUnsynced plays
 * it backwards to rebuild the file as it was at the last sync.
 */
#include "package/QarFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/DiskFault.h"
#include "platform/win/File.h"
#include "platform/win/Path.h"

namespace qar {

namespace {

// Fault-injection state. Tests drive one package at a time; the mutex only
// keeps the bookkeeping sound if another thread touches a package meanwhile.
struct Undo {
    // isWrite false marks a resize. Undoing an entry needs before and oldSize; replaying the last
    // one needs after (for writes) or offset (for resizes).
    bool isWrite = false;
    int fd = -1;
    uint64_t offset = 0;          // write: where; resize: the new size
    uint64_t oldSize = 0;         // file size before the operation
    std::vector<uint8_t> before;  // bytes the operation replaced or cut off
    std::vector<uint8_t> after;   // a write's bytes
};

// A failAt or crashAt of 0 means off. crashed stays set until Reset, so every operation after the
// crash point fails too. unsynced keeps undo entries in operation order.
struct FaultState {
    std::mutex lock;
    uint64_t operations = 0;
    uint64_t failAt = 0;
    uint64_t crashAt = 0;
    bool crashed = false;
    bool journal = false;
    bool skipSyncs = false;
    std::vector<Undo> unsynced;
};

FaultState& State() {
    static FaultState state;
    return state;
}

// Nothing in this code clears it once set, so the fast path only lasts until a test first touches
// a hook. Relaxed order is enough because every decision is made under the mutex.
std::atomic<bool> g_armed{false};  // any hook set: take the slow path

// Counts an operation; false when it is to fail.
bool Admit() {
    if (!g_armed.load(std::memory_order_relaxed)) return true;
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // The counter advances even for operations that then fail: with crashAt 3, operations 3, 4 and
    // 5 all fail and Operations() reports 5.
    uint64_t n = ++s.operations;
    if (s.crashed) return false;
    if (s.crashAt != 0 && n >= s.crashAt) {
        s.crashed = true;
        return false;
    }
    // Only the exact count fails: with failAt 2, operation 2 fails and operation 3 goes ahead.
    if (s.failAt != 0 && n == s.failAt) return false;
    return true;
}

uint64_t FileSizeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

bool RawWrite(int fd, const void* data, size_t size, uint64_t offset) {
    const char* p = static_cast<const char*>(data);
    // pwrite may write less than asked, so the loop advances pointer, size and offset together,
    // retries on EINTR, and gives up on an error or a zero-byte write.
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

void Journal(Undo undo) {
    if (!g_armed.load(std::memory_order_relaxed)) return;
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.journal) s.unsynced.push_back(std::move(undo));
}

bool Journaling() {
    if (!g_armed.load(std::memory_order_relaxed)) return false;
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.journal;
}

}  // namespace

int64_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    char* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < size) {
        ssize_t n = platform::DiskCallAllowed(platform::DiskCall::Read)
                        ? pread(fd, p + got, size - got, static_cast<off_t>(offset + got))
                        : -1;
        if (n < 0 && errno == EINTR) continue;
        // After a partial read it returns the bytes already read rather than -1. A disk call the
        // platform hook refuses counts as an error.
        if (n < 0) return got ? static_cast<int64_t>(got) : -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(got);
}

bool WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
    if (!Admit() || !platform::DiskCallAllowed(platform::DiskCall::Write)) return false;
    if (Journaling()) {
        Undo undo;
        undo.isWrite = true;
        undo.fd = fd;
        undo.offset = offset;
        undo.oldSize = FileSizeOf(fd);
        // Only bytes inside the old file are saved. Writing 8 bytes at 96 into a 100-byte file
        // saves bytes 96..99, and the undo later truncates back to 100 to drop the 4 new bytes.
        if (offset < undo.oldSize) {
            uint64_t n = std::min<uint64_t>(size, undo.oldSize - offset);
            undo.before.resize(n);
            ReadAt(fd, undo.before.data(), n, offset);
        }
        undo.after.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        Journal(std::move(undo));
    }
    return RawWrite(fd, data, size, offset);
}

bool ResizeFile(int fd, uint64_t size) {
    if (!Admit() || !platform::DiskCallAllowed(platform::DiskCall::Write)) return false;
    if (Journaling()) {
        Undo undo;
        undo.fd = fd;
        undo.offset = size;
        undo.oldSize = FileSizeOf(fd);
        // Growing saves nothing, because truncating back removes the growth. Shrinking 100 bytes
        // to 60 saves the 40 cut-off bytes from offset 60.
        if (size < undo.oldSize) {
            undo.before.resize(undo.oldSize - size);
            ReadAt(fd, undo.before.data(), undo.before.size(), size);
        }
        Journal(std::move(undo));
    }
    while (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool SyncFile(int fd) {
    if (!Admit() || !platform::DiskCallAllowed(platform::DiskCall::Sync)) return false;
    if (g_armed.load(std::memory_order_relaxed)) {
        FaultState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        // A sync makes every earlier operation durable in the model, so the undo log is emptied
        // here, even when skipSyncs keeps fdatasync from running.
        s.unsynced.clear();
        if (s.skipSyncs) return true;
    }
    while (fdatasync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool RenameFile(const char* from, const char* to) {
    if (!Admit()) return false;
    // Renames are counted but never journaled, so LoseUnsynced does not undo them.
    if (!MoveFileA(from, to)) return false;
    // Make the new folder entry durable.
    std::string native = platform::ResolvePath(to);
    size_t slash = native.find_last_of('/');
    // Parent folder of the resolved path: /a/b gives /a, /b gives /, and a bare name gives the
    // current folder.
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

namespace fault {

void Reset() {
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.operations = 0;
    s.failAt = 0;
    s.crashAt = 0;
    s.crashed = false;
    s.journal = false;
    s.skipSyncs = false;
    s.unsynced.clear();
    g_armed = true;  // counting stays on once a test has used the hooks
}

void FailAt(uint64_t operation) {
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failAt = operation;
    g_armed = true;
}

void CrashAt(uint64_t operation) {
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.crashAt = operation;
    g_armed = true;
}

void SkipSyncs(bool skip) {
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.skipSyncs = skip;
    g_armed = true;
}

uint64_t Operations() {
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.operations;
}

bool Crashed() {
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.crashed;
}

void SetJournal(bool on) {
    FaultState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.journal = on;
    s.unsynced.clear();
    g_armed = true;
}

void LoseUnsynced(LostWrites model) {
    FaultState& s = State();
    std::vector<Undo> log;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // The log is swapped out under the lock and replayed outside it, so it is used up whatever
        // the model is.
        log.swap(s.unsynced);
    }
    if (model == LostWrites::None || log.empty()) return;
    // Back to the state of the last sync...
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->isWrite) {
            if (!it->before.empty()) RawWrite(it->fd, it->before.data(), it->before.size(), it->offset);
            if (ftruncate(it->fd, static_cast<off_t>(it->oldSize)) != 0) {}
        } else {
            // A resize is undone in the other order from a write: re-extend to the old size first,
            // then refill the cut-off bytes at offset, which holds the new size.
            if (ftruncate(it->fd, static_cast<off_t>(it->oldSize)) != 0) {}
            if (!it->before.empty()) RawWrite(it->fd, it->before.data(), it->before.size(), it->offset);
        }
    }
    // ...then, for the reordering model, only the latest operation lands.
    if (model == LostWrites::AllButLast) {
        // Replays only the newest entry forward: a write's bytes at its offset, or a resize to
        // offset.
        const Undo& last = log.back();
        if (last.isWrite) {
            RawWrite(last.fd, last.after.data(), last.after.size(), last.offset);
        } else if (ftruncate(last.fd, static_cast<off_t>(last.offset)) != 0) {
        }
    }
}

}  // namespace fault

}  // namespace qar

namespace qar {

bool LockForWriting(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however it grows
    // F_OFD_SETLK does not wait, so a lock held elsewhere fails at once.
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace qar
