/*
 * Builds a shell command line from single-quoted words, runs it through std::system, and collects
 * the exit status and both output files written into the test's folder.
 */
#include "support/ToolRun.h"

#include <sys/wait.h>

#include <cstdlib>

std::string ShellQuote(const std::string& arg) {
    std::string out = "'";
    // Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into
    // 'it'\''s'.
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string AllocationCap(int mebibytes) {
#if defined(__SANITIZE_ADDRESS__)
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1:max_allocation_size_mb=" +
           std::to_string(mebibytes) + "\" exec";
#else
    // ulimit -v counts kibibytes, so 64 MiB becomes 65536.
    return "ulimit -v " + std::to_string(mebibytes * 1024) + " && exec";
#endif
}

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args, const TempDir& dir,
                   const std::string& prefix) {
    std::string command = prefix.empty() ? ShellQuote(tool) : prefix + " " + ShellQuote(tool);
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    command += " >" + ShellQuote(dir / ".out") + " 2>" + ShellQuote(dir / ".err") + " </dev/null";
    ToolResult result;
    const int raw = std::system(command.c_str());
    // Anything but a normal exit, such as death by a signal, maps to -1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = dir.Read(".out");
    result.err = dir.Read(".err");
    return result;
}
