// Ticks, threads, debug output and message boxes.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/win/Debug.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"

TEST(ServicesTest, TickCountIsMonotonicAndCanBeSet) {
    uint32_t a = GetTickCount();
    Sleep(5);
    uint32_t b = GetTickCount();
    // The signed difference stays correct across a counter wrap, and 4 rather than 5 allows for
    // coarse tick steps.
    EXPECT_GE(static_cast<int32_t>(b - a), 4);

    uint32_t now = 0xFFFFFFF0u;
    // The hook replaces the clock. 0xFFFFFFF0 + 0x20 wraps in 32 bits to 0x10, and GetTickCount
    // passes that through.
    platform::SetTickCountHook([&] { return now; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    now += 0x20;  // wraps
    EXPECT_EQ(GetTickCount(), 0x10u);
    platform::SetTickCountHook(nullptr);
    // With the hook removed, the real clock answers again.
    EXPECT_NE(GetTickCount(), 0x10u);
}

TEST(ServicesTest, CriticalSectionIsReentrant) {
    CCriticalSection section;
    section.Enter();
    // The owning thread may enter again; the count is now 2, so one Leave is not enough to release
    // the section.
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
    {
        CAutoLock lock(section);
    }
    // This Leave balances the first Enter, since CAutoLock entered and left on its own. The other
    // thread's TryEnter then proves the section is free.
    section.Leave();
    std::atomic<bool> got{false};
    std::thread other([&] {
        got = section.TryEnter();
        if (got) section.Leave();
    });
    other.join();
    EXPECT_TRUE(got);
}

TEST(ServicesTest, SuspendedThreadRunsOnlyAfterResume) {
    std::atomic<int> runs{0};
    CEvent done;
    CThread thread;
    // The second argument starts the thread suspended.
    ASSERT_TRUE(thread.Start(
        [&] {
            ++runs;
            done.Set();
        },
        true));
    // A 30 ms timeout with no signal shows the body has not run before Resume.
    EXPECT_FALSE(done.Wait(30));
    EXPECT_EQ(runs, 0);
    thread.Resume();
    EXPECT_TRUE(done.Wait(5000));
    thread.Join();
    EXPECT_EQ(runs, 1);
    // Once joined, the thread no longer reports itself as started.
    EXPECT_FALSE(thread.IsStarted());
}

TEST(ServicesTest, EventsAutoAndManualReset) {
    // An automatic event that starts set lets exactly one wait through and then resets itself.
    CEvent automatic(false, true);
    EXPECT_TRUE(automatic.Wait(0));
    EXPECT_FALSE(automatic.Wait(0));
    CEvent manual(true, false);
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));
}

TEST(ServicesTest, DebugOutputReachesTheHook) {
    std::vector<std::string> texts;
    platform::SetDebugOutputHook([&](const std::string& text) { texts.push_back(text); });
    OutputDebugStringA("EngineLoad");
    // A null string reaches the hook with nothing, since only one text is collected.
    OutputDebugStringA(nullptr);
    platform::SetDebugOutputHook(nullptr);
    OutputDebugStringA("not captured");
    EXPECT_EQ(texts, std::vector<std::string>{"EngineLoad"});
}

TEST(ServicesTest, MessageBoxesAreRecordedAndAnsweredSafely) {
    platform::SetMessageBoxEcho(false);
    platform::ClearRecordedMessageBoxes();
    struct Case {
        uint32_t type;
        int answer;
    };
    // With echo off and no handler, each box gets the listed answer: OK when it is the only
    // button, otherwise the cancel, no or abort choice.
    const Case cases[] = {{MB_OK | MB_ICONERROR, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO},
                          {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT}};
    for (const Case& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "\xB4\xED\xCE\xF3", "t", c.type), c.answer);

    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return IDYES; });
    EXPECT_EQ(MessageBoxA(nullptr, "question", "caption", MB_YESNO), IDYES);
    platform::SetMessageBoxHandler(nullptr);

    auto boxes = platform::GetRecordedMessageBoxes();
    // The box answered by the handler is recorded too: 6 cases + 1 = 7.
    ASSERT_EQ(boxes.size(), std::size(cases) + 1);
    EXPECT_EQ(boxes[0].text, "\xB4\xED\xCE\xF3");
    EXPECT_EQ(boxes.back().caption, "caption");
    EXPECT_EQ(boxes.back().answer, IDYES);
    platform::ClearRecordedMessageBoxes();
    EXPECT_TRUE(platform::GetRecordedMessageBoxes().empty());
}
