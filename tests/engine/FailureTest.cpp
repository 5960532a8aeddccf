/*
 * Checks how Guarded and GuardedVoid turn whatever a callable throws into a failure result and one
 * ReportException call on the installed host. Guarded returns the callable's value, or the given
 * failure value when it throws. GuardedVoid returns true or false. Each test installs its own
 * FakeHost in SetUp, and the fake records every host call with its arguments as strings. With no
 * host, or with a host that itself throws while reporting, the failure result must still come back
 * and nothing may escape.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/Failure.h"
#include "core/Host.h"
#include "testing/FakeHost.h"

namespace {

class FailureTest : public ::testing::Test {
protected:
    // The host is global state, so it is set per test and cleared in TearDown before m_host is
    // destroyed.
    void SetUp() override { SetHost(&m_host); }
    void TearDown() override { SetHost(nullptr); }
    FakeHost m_host;
};

TEST_F(FailureTest, EachKindOfExceptionIsReportedAndGivesTheFailureValue) {
    struct Case {
        const char* name;
        void (*thrower)();
        const char* exceptionArg;
        const char* whatArg;
    };
    // Expected host arguments per kind: a CSeException is passed as a non-null exception with no
    // message, a std::exception passes its what() text, and anything else passes neither.
    const Case cases[] = {
        {"processor fault", [] { throw CSeException(0xC0000005); }, "exception", "(null)"},
        {"std::exception", [] { throw std::runtime_error("bad thing"); }, "(null)", "bad thing"},
        {"anything else", [] { throw 42; }, "(null)", "(null)"},
    };
    for (const Case& c : cases) {
        // The fake keeps calls across iterations, so clearing keeps each case's report count at
        // exactly one.
        m_host.ClearCalls();
        int result = Guarded("GraphicD3D", "CGraphicD3D::Create", 123, -1, [&] {
            c.thrower();
            return 7;
        });
        EXPECT_EQ(result, -1) << c.name;
        auto reports = m_host.Calls("ReportException");
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].args,
                  (std::vector<std::string>{"GraphicD3D", "CGraphicD3D::Create", "123", c.exceptionArg, c.whatArg}))
            << c.name;
    }
}

TEST_F(FailureTest, SuccessReportsNothing) {
    EXPECT_EQ(Guarded("Stream", "X::Y", 1, 0, [] { return 5; }), 5);
    EXPECT_TRUE(GuardedVoid("Stream", "X::Y", 1, [] {}));
    EXPECT_TRUE(m_host.Calls().empty());
}

TEST_F(FailureTest, WithoutAHostNothingIsCalled) {
    SetHost(nullptr);
    EXPECT_FALSE(GuardedVoid("Stream", "X::Y", 1, [] { throw std::runtime_error("x"); }));
}

TEST_F(FailureTest, AHostThatThrowsFromItsReportDoesNotEscape) {
    struct ThrowingHost : FakeHost {
        void ReportException(const char*, const char*, int, CSeException*, const char*) override {
            throw std::runtime_error("host failure");
        }
    } host;
    SetHost(&host);
    EXPECT_FALSE(GuardedVoid("Stream", "X::Y", 1, [] { throw 1; }));
}

}  // namespace
