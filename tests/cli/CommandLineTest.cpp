// The tools' shared command line: what escapes a command becomes a failure
// message naming the command line, never an abort.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "tools/cli/CommandLine.h"

namespace {

TEST(CommandLineTest, AnExceptionEscapingACommandIsAFailureNamingItsArguments) {
    const cli::CCommandLine line("tool", {{"encode", "tool encode IN -o OUT", "help\n"}});
    char tool[] = "tool", command[] = "encode", input[] = "in.png", option[] = "-o", output[] = "out.tex";
    char* argv[] = {tool, command, input, option, output};
    struct Case {
        const char* name;
        std::function<int()> run;
        int status;
        std::string message;  // standard error
    };
    const Case cases[] = {
        {"success", [] { return 0; }, 0, ""},
        {"failure", [] { return 2; }, 2, ""},
        {"out of memory", []() -> int { throw std::bad_alloc(); }, cli::kExitFailure,
         "tool: encode in.png -o out.tex: out of memory\n"},
        {"another exception", []() -> int { throw std::runtime_error("no space left"); }, cli::kExitFailure,
         "tool: encode in.png -o out.tex: no space left\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int cleared = 0;
        testing::internal::CaptureStderr();
        const int status = line.Run(5, argv, c.run, [&] { ++cleared; });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(cleared, c.message.empty() ? 0 : 1);  // the progress line goes before the message only
    }
}

}  // namespace
