// Tree walks shared by the package object's bulk import and extraction and by
// the qar tool, which needs to name every entry it could not handle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/QarInterface.h"

// Why a bulk operation skipped an entry.
enum class eQarSkip {
    UnsafeName,      // the package name cannot become a file name on disk
    SymbolicLink,    // a symbolic link sits where a folder is to be created or entered
    FolderFailed,    // a folder could not be created
    EntryFailed,     // a file could not be imported; the package's last error tells why
    EntryDamaged,    // the entry's data cannot be read or unpacked as recorded
    WriteFailed,     // the file on disk cannot be created or written
    SourceLinkLoop,  // a linked folder in the source (never followed)
};

// Receives the path (on disk for extraction and import) of each skipped entry.
using QarSkipHandler = std::function<void(const std::string& path, eQarSkip reason)>;

// Extracts what is inside 'directory' into 'folder' (an engine path), creating
// it and every subfolder without following symbolic links below it. Every name
// is checked with IsSafeEntryName; refused and failed entries are skipped and
// reported. Returns the number skipped.
uint32_t ExtractQarTree(CQarInterface& qar, QarDirectory* directory, const std::string& folder,
                        QarProgressCallback progress, const QarSkipHandler& skipped);

// Imports what is inside 'sourceFolder' into the package directory
// 'directoryPath' ('\'-separated, empty for the root), which is created when
// missing. Folders whose names begin with '.' and linked folders are left
// out. Returns the number of entries skipped; *stopped is set when the package
// lost its write mode and the walk ended early.
uint32_t ImportQarTree(CQarInterface& qar, const std::string& directoryPath, const std::string& sourceFolder,
                       bool compress, bool failIfExists, QarProgressCallback progress, const QarSkipHandler& skipped,
                       bool* stopped);

// Test hook: called with the source path between the sizing pass and the
// writing pass of every import from disk (null removes it).
void SetQarImportPassHook(void (*hook)(const char* sourcePath));
