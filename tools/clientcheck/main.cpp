// clientcheck: checks a client folder the way the engine reads it and names
// every problem with its file, what is wrong and how serious it is.
//
//   clientcheck [--json] [--threads N] DIR
//
// Exit status: 0 no problem, 1 problems found, 2 usage error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/win/File.h"
#include "platform/codepage/CodePage.h"
#include "tools/cli/CommandLine.h"
#include "tools/clientcheck/ClientCheck.h"
#include "tools/clientcheck/Findings.h"
#include "tools/qar/Terminal.h"

namespace {

// Usage errors print this line to standard error and --help prints it to standard output, so the
// two texts cannot drift apart.
void PrintUsage(FILE* out) { std::fprintf(out, "usage: clientcheck [--json] [--threads N] DIR\n"); }

void PrintHelp() {
    PrintUsage(stdout);
    std::printf(
        "\n"
        "Checks a client folder the way the engine reads it, through the engine's own\n"
        "package, resource, texture, text and audio code, and names every problem with\n"
        "its file, what is wrong and how serious it is (error or warning):\n"
        "  - every package of Data passes qar check and opens; every key catalogue\n"
        "    agrees with its package (keys no local file holds, files it omits);\n"
        "    packages no catalogue names are never opened\n"
        "  - every image of the texture packages and folders decodes (both layouts,\n"
        "    the older one also through its validator), every block's pixels inflate;\n"
        "    images no image library reaches\n"
        "  - the seven font files have their exact sizes; every sound of the sound\n"
        "    table exists and decodes; the ini files read cleanly and hold the keys\n"
        "    the engine reads\n"
        "  - names the engine cannot reach: case twins, names without a GBK form,\n"
        "    package names extraction refuses\n"
        "\n"
        "  --json        one JSON object on standard output: the problems and every\n"
        "                image decoded with its size, frames and memory\n"
        "  --threads N   threads decoding images (default 2, at most 64)\n"
        "  -h, --help    this help\n"
        "  --version     the engine version the tool was built with\n"
        "\n"
        "A progress line shows on standard error while images decode, when it is a\n"
        "terminal. Nothing in the folder is changed.\n"
        "\n"
        "Exit status: 0 when there is no problem, 1 when there are problems, 2 for a\n"
        "usage error.\n");
}

// Prints the reason and the usage line on standard error and returns the usage status, so each
// parse failure can be a single "return Usage(...)".
int Usage(const char* message) {
    std::fprintf(stderr, "clientcheck: %s\n", message);
    PrintUsage(stderr);
    return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    int threads = 2;
    std::string folder;
    // Help and version end the run as soon as they are seen. Other options may come before or
    // after the folder. A lone "-" counts as the folder, because only longer words starting with
    // '-' are treated as options.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            PrintHelp();
            return 0;
        } else if (arg == "--version") {
            cli::CCommandLine::PrintVersion("clientcheck");
            return 0;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--threads") {
            char* end = nullptr;
            // The value is taken from the next argument. With no next argument, value stays 0 and
            // end stays null, so the check below refuses it. "8" gives 8. "8x" leaves end on 'x'
            // and "" leaves value at 0, so both are refused, as are 0 and 65.
            const long value = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : 0;
            if (!end || *end != '\0' || value < 1 || value > 64) return Usage("--threads takes a number from 1 to 64");
            threads = static_cast<int>(value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return Usage("one client folder, please");
        }
    }
    if (folder.empty()) return Usage("which client folder?");
    // The folder is tested in its GBK form, the encoding engine paths use, while the check and the
    // report receive the text as typed.
    if (!platform::DirectoryExists(platform::Utf8ToGbk(folder).c_str())) {
        std::fprintf(stderr, "clientcheck: %s: no such folder\n", Printable(folder).c_str());
        // A folder that does not exist is reported with the failure status, not the usage status.
        return cli::kExitFailure;
    }
    try {
        CFindings findings;
        CClientCheck check(folder, findings);
        // The progress line is only requested when standard error is a terminal, so redirected
        // runs print no progress.
        check.Run(threads, isatty(fileno(stderr)) != 0);
        if (json)
            findings.WriteJson(stdout, Printable(folder));
        else
            findings.WriteText(stdout, Printable(folder));
        // In either report format, the exit status depends only on whether the findings are clean.
        return findings.Clean() ? 0 : cli::kExitFailure;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clientcheck: %s\n", error.what());
    }
    return cli::kExitFailure;
}
