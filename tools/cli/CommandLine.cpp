/*
 * Dispatches a tool's first argument and formats its messages. Choose answers no argument, -h,
 * --help, --version, "help" and unknown names itself, and returns -1 with an exit status for them.
 * Otherwise it returns the index of a command in the list given at construction. The tool then
 * runs that command through Run, which turns an escaping exception into a failure message and
 * kExitFailure. Usage and Fail print to standard error and return the matching status.
 */
#include "tools/cli/CommandLine.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "engine/Version.h"

namespace cli {

CCommandLine::CCommandLine(const char* tool, std::vector<sCommand_t> commands, sFirstArgument_t first)
    : m_tool(tool), m_commands(std::move(commands)), m_first(first) {}

int CCommandLine::Choose(int argc, char** argv, int* status) const {
    // With no arguments, the overview goes to standard error and the status is a usage error.
    if (argc < 2) {
        PrintOverview(stderr);
        *status = kExitUsage;
        return -1;
    }
    const std::string first = argv[1];
    if (first == "-h" || first == "--help" || (m_first.helpWord && first == "help")) {
        // "-h NAME" shows that command's help only when helpNamesCommand is set and NAME is a
        // known command. Otherwise the overview is shown.
        const int named = m_first.helpNamesCommand && argc > 2 ? Find(argv[2]) : -1;
        if (named >= 0) PrintHelp(m_commands[named]);
        else PrintOverview(stdout);
        *status = 0;
        return -1;
    }
    if (first == "--version") {
        PrintVersion(m_tool);
        *status = 0;
        return -1;
    }
    const int index = Find(first);
    if (index < 0) {
        const std::string shown = m_first.quoteUnknown ? "'" + first + "'" : first;
        fprintf(stderr, "%s: unknown command %s\n", m_tool, shown.c_str());
        PrintOverview(stderr);
        *status = kExitUsage;
    }
    // For an unknown name, Find's -1 is returned with *status set to kExitUsage.
    return index;
}

void CCommandLine::PrintOverview(FILE* out) const {
    fprintf(out, "usage: %s COMMAND [ARGS]   (%s COMMAND -h for details)\n\n", m_tool, m_tool);
    for (const sCommand_t& command : m_commands) fprintf(out, "  %s\n", command.synopsis);
    fputs(m_first.overviewNote, out);
}

void CCommandLine::PrintVersion(const char* tool) { printf("%s %s\n", tool, ENGINE_VERSION_TEXT); }

void CCommandLine::PrintHelp(const sCommand_t& command) { printf("usage: %s\n\n%s", command.synopsis, command.help); }

int CCommandLine::Usage(const sCommand_t& command, const std::string& message) const {
    fprintf(stderr, "%s %s: %s\nusage: %s\n", m_tool, command.name, message.c_str(), command.synopsis);
    return kExitUsage;
}

int CCommandLine::Fail(const std::string& what, const std::string& reason) const {
    fprintf(stderr, "%s: %s: %s\n", m_tool, what.c_str(), reason.c_str());
    return kExitFailure;
}

int CCommandLine::Run(int argc, char** argv, const std::function<int()>& command,
                      const std::function<void()>& beforeMessage) const {
    std::string reason;
    try {
        return command();
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (const std::exception& error) {
        reason = error.what();
    }
    if (beforeMessage) beforeMessage();
    std::string arguments;
    // The arguments are joined with single spaces: argv {"qar", "x", "a.qar"} gives "x a.qar".
    for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + std::string(argv[i]);
    return Fail(arguments, reason);
}

// Names are compared exactly, with case, and the first match wins.
int CCommandLine::Find(const std::string& name) const {
    for (size_t i = 0; i < m_commands.size(); ++i) {
        if (name == m_commands[i].name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace cli
