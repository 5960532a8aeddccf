// The file layer under the package object: every write, resize, sync and
// rename of a package goes through here, so that tests can make the N-th one
// fail, or stop all of them from the N-th on as a crash would, and then
// decide which of the writes since the last sync reached the disk. Reads,
// writes, resizes and syncs also ask the platform's disk fault hook
// (platform/win/DiskFault.h), which tests share with the other file calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qar {

// Reads up to size bytes at offset (retrying short reads); the count read,
// -1 on error.
int64_t ReadAt(int fd, void* buffer, size_t size, uint64_t offset);
// Writes all size bytes at offset; false on any failure.
bool WriteAt(int fd, const void* data, size_t size, uint64_t offset);
bool ResizeFile(int fd, uint64_t size);
// Takes the writer's whole-file lock (an open file description lock, so two
// package objects in one process exclude each other too); false when another
// writer holds it.
bool LockForWriting(int fd);
// Forces written data of the file to the disk.
bool SyncFile(int fd);
// Renames an engine path over another (replacing it); the folder entry is
// synced so the rename survives a power cut.
bool RenameFile(const char* from, const char* to);

// Test hooks: operations are counted from 1 after Reset (writes, resizes,
// syncs and renames alike).
namespace fault {

enum class LostWrites {
    None,      // a process crash: everything written so far stays
    All,       // a power cut: every write since the last sync is lost
    AllButLast // a power cut that kept only the latest unsynced write
};

void Reset();                    // no faults, counter 0, no journal
void FailAt(uint64_t operation); // that one operation fails, later ones work
void CrashAt(uint64_t operation);// that one and every later one fails, nothing reaches the file
uint64_t Operations();           // operations attempted since Reset
bool Crashed();                  // a crash point has been reached
// Keeps the before-image of every write and resize since the last sync so
// that LoseUnsynced can undo them.
void SetJournal(bool on);
// Syncs are counted but not passed to the disk (tests that model the disk
// themselves, or only need speed).
void SkipSyncs(bool skip);
// After a crash: undoes unsynced writes as the model says. Call it while the
// package's handle is still open.
void LoseUnsynced(LostWrites model);

}  // namespace fault

}  // namespace qar
