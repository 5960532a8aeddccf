// Runs one of the project's command-line tools from a test, the way a
// script would: through the shell, standard input empty, standard output
// and error captured (so neither is a terminal).
#pragma once

#include <string>
#include <vector>

#include "testing/TempDir.h"

struct ToolResult {
    int status = -1;  // exit status, -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// The argument in single quotes for the shell.
std::string ShellQuote(const std::string& arg);

// Runs tool with args; the output goes through two files in dir. A prefix
// (such as "ulimit -s 256 && exec") goes before the command.
ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args, const TempDir& dir,
                   const std::string& prefix = "");

// A prefix for RunTool under which a tool that asks for more than
// 'mebibytes' at once fails (AddressSanitizer's own allocation limit, ending
// in an abort, in a sanitised build; ulimit -v otherwise): a test of a tool
// that must refuse a huge size fails instead of taking the machine's memory.
std::string AllocationCap(int mebibytes);
