// Consistency check of a package file, read straight from disk without the
// package object, so that a package the engine refuses can still be examined.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sCheckReport_t {
    std::vector<std::string> problems;  // each one makes the check fail
    std::vector<std::string> notes;     // worth knowing, not wrong
    uint32_t files = 0;
    uint32_t directories = 0;
};

// Checks the package in 'path' (an engine path): both header copies, the
// copy in use, the free-run table, the record tree, the block ranges of every
// file (and its name key) and the chunk framing of compressed files. Returns
// false when the file cannot be read at all.
bool CheckPackage(const std::string& path, sCheckReport_t& report);
