// FIFOs standing where files belong, and a guard for a call that could block
// on one for ever.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Makes a FIFO at 'path' (its folder must exist); false when it cannot.
bool MakeFifo(const std::string& path);

// Runs 'call' on the calling thread; true when it returned within 10 s (a
// hang guard, not a measure of speed). A watchdog thread releases a call
// still blocked then by opening each of 'fifos' at both ends, again and again
// until it returns: an open() waiting for the other end then goes on.
bool ReturnsPromptly(const std::function<void()>& call, const std::vector<std::string>& fifos);
