// The command line the project's tools share: the overview of their
// commands, a command's help, the version, usage errors, failure messages and
// the exit statuses (0 success, 1 failure, 2 usage error).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cli {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What the overview and a command's help show of one command.
struct sCommand_t {
    const char* name;
    const char* synopsis;  // one line: the tool, the command and its arguments
    const char* help;      // shown after the synopsis; ends with a newline
};

// How a tool takes its first argument. The tools grew apart here and
// scripts may rely on what each one does, so the differences stay.
struct sFirstArgument_t {
    const char* overviewNote = "";  // printed after the list of commands
    bool helpWord = false;          // "help" asks for the overview as -h does
    bool helpNamesCommand = false;  // "-h COMMAND" shows that command's help
    bool quoteUnknown = true;       // an unknown command is quoted in the message
};

class CCommandLine {
public:
    CCommandLine(const char* tool, std::vector<sCommand_t> commands, sFirstArgument_t first = {});

    // The index of the command argv[1] names; -1 when the first argument was
    // answered here (none, help, --version or an unknown command), with the
    // exit status in *status.
    int Choose(int argc, char** argv, int* status) const;

    void PrintOverview(FILE* out) const;
    // "TOOL MAJOR.MINOR.PATCH" on standard output: the engine version the
    // tool was built with.
    static void PrintVersion(const char* tool);
    // "usage: SYNOPSIS", a blank line and the command's help on standard output.
    static void PrintHelp(const sCommand_t& command);
    // "TOOL COMMAND: MESSAGE" and the synopsis on standard error; kExitUsage.
    int Usage(const sCommand_t& command, const std::string& message) const;
    // "TOOL: WHAT: REASON" on standard error; kExitFailure.
    int Fail(const std::string& what, const std::string& reason) const;
    // Runs a chosen command and gives its status. An exception that escapes
    // it (an allocation that failed, say) never aborts the tool: it becomes
    // "TOOL: ARGUMENTS: out of memory" (or the exception's own message), the
    // arguments naming the files the command was given, and kExitFailure.
    // 'beforeMessage', when set, runs first (qar clears its progress line).
    int Run(int argc, char** argv, const std::function<int()>& command,
            const std::function<void()>& beforeMessage = {}) const;

private:
    int Find(const std::string& name) const;

    const char* m_tool;
    std::vector<sCommand_t> m_commands;
    sFirstArgument_t m_first;
};

}  // namespace cli
