// The sea tide list: starting, stepping, ending with the host's callback and
// drawing (recorded, and read back from the software device).
#include <algorithm>
#include <climits>
#include <set>
#include <string>

#include "WeatherSupport.h"
#include "graphics/DrawSupport.h"

namespace {

using namespace weathertest;
using Tide = CWeather::CSeaTideList::sSeaTide_t;

class SeaTideTest : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
        list = static_cast<CWeather::CSeaTideList*>(weather->GetSeaTideList());
        wave = AddImage(Id(49, 550));
    }
    const Tide& T(int i) { return list->GetTide(i); }
    Tide& Mutable(int i) { return const_cast<Tide&>(list->GetTide(i)); }
    // Steps around tile (0, 0) with the view box at the map's corner.
    void Step() { list->UpdateAndDraw(0, 0, 0, 0, 800, 600); }
    std::vector<std::string> Ends() {
        std::vector<std::string> ends;
        for (const auto& call : host.Calls("OnSeaTideEnd")) ends.push_back(call.args[0] + "," + call.args[1]);
        return ends;
    }

    CWeather::CSeaTideList* list = nullptr;
    CTextureInterface* wave = nullptr;
};

TEST_F(SeaTideTest, RecordsStartIdle) {
    for (int i = 0; i < CWeather::CSeaTideList::kCapacity; ++i) EXPECT_EQ(T(i).age, -1);
    Step();
    EXPECT_TRUE(graphic.tides.empty());
}

TEST_F(SeaTideTest, LevelsByAge) {
    // Kind 1 ages by 2 a step; the age is set 2 below the one drawn.
    for (auto [age, level] : {std::pair{2, 6}, {74, 251}, {75, 255}, {76, 255}, {174, 255}, {175, 255},
                              {176, 251}, {249, 3}, {250, 0}}) {
        graphic.Clear();
        list->StartTide(1, 100, 400, 300, 2, 0, 0);
        Mutable(0).age = age - 2;
        Step();
        ASSERT_EQ(graphic.tides.size(), 1u) << age;
        EXPECT_EQ(graphic.tides[0].colour, 0xFF000000u + uint32_t(level) * 0x10101u) << age;
        Mutable(0).age = -1;
    }
}

TEST_F(SeaTideTest, KindOneTravelsJustUnder160Pixels) {
    list->StartTide(1, 100, 1000, 500, 2, 7, 8);
    int farthest = 0, steps = 0;
    while (T(0).age >= 0 && steps < 1000) {
        list->UpdateAndDraw(15, 15, 0, 0, 800, 600);
        if (T(0).age >= 0) farthest = std::max(farthest, T(0).x - 1000);
        EXPECT_EQ(T(0).y, 500);
        ++steps;
    }
    EXPECT_EQ(farthest, 159);
    EXPECT_EQ(Ends(), std::vector<std::string>{"7,8"});
}

TEST_F(SeaTideTest, KindZeroGoesOutAbout26PixelsAndBack) {
    list->StartTide(0, 100, 1000, 500, 4, 1, 2);  // down
    int farthest = 0, last = 0, grown = 100;
    while (T(0).age >= 0) {
        list->UpdateAndDraw(15, 15, 0, 0, 800, 600);
        if (T(0).age < 0) break;
        last = T(0).y - 500;
        farthest = std::max(farthest, last);
        grown = T(0).size;
        EXPECT_EQ(T(0).x, 1000);
    }
    EXPECT_EQ(farthest, 26);
    EXPECT_LE(last, 1);
    EXPECT_EQ(grown, 100 + 2 * 42);  // ages 0, 3, ..., 123 grow
    EXPECT_EQ(Ends(), std::vector<std::string>{"1,2"});
}

TEST_F(SeaTideTest, TidesStartedInOneFrameKeepTheirOwnRecords) {
    list->StartTide(1, 10, 0, 0, 0, 1, 11);
    list->StartTide(0, 10, 0, 0, 0, 2, 22);
    EXPECT_EQ(T(0).value1, 1);
    EXPECT_EQ(T(1).value1, 2);
    for (int i = 0; i < 200; ++i) Step();
    EXPECT_EQ(Ends(), (std::vector<std::string>{"2,22", "1,11"}));
}

TEST_F(SeaTideTest, A65thTideReplacesTheOldestAfterReportingIt) {
    for (int i = 0; i < 64; ++i) {
        list->StartTide(1, 10, 0, 0, 0, 100 + i, i);
        Step();
    }
    EXPECT_TRUE(Ends().empty());
    list->StartTide(1, 10, 0, 0, 0, 500, 5);
    EXPECT_EQ(Ends(), std::vector<std::string>{"100,0"});
    EXPECT_EQ(T(0).value1, 500);
    EXPECT_EQ(T(0).age, 0);
    list->StartTide(1, 10, 0, 0, 0, 600, 6);
    EXPECT_EQ(Ends(), (std::vector<std::string>{"100,0", "101,1"}));
    EXPECT_EQ(T(1).value1, 600);
}

// A host that calls back into the list from OnSeaTideEnd. The tide it hears
// of is no longer running, and the callback never runs inside itself: a
// start from it takes a free record or is dropped, a step from it does
// nothing.
TEST_F(SeaTideTest, AHostCallingBackFromTheEndCallbackIsNeverEnteredAgain) {
    enum Back { Restart, RestartTwice, StepAgain };
    enum Trigger { Start65th, OneAgesOut, AllAgeOut };
    struct Case {
        Trigger trigger;
        Back back;
        size_t ends;     // reported ends, each tide once
        int record;      // a record to look at afterwards
        int value1, age;  // what it holds
    } const cases[] = {
        {Start65th, Restart, 1, 0, 500, 0},      // the list is full: the restart is dropped
        {OneAgesOut, Restart, 1, 5, 1105, 0},    // the restart takes the freed record
        {OneAgesOut, RestartTwice, 1, 0, 100, 4},  // the second start would end tide 0
        {OneAgesOut, StepAgain, 1, 6, 106, 4},   // the inner step does nothing
        {AllAgeOut, Restart, 64, 63, 1163, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trigger << " " << c.back);
        host.onSeaTideEnd = nullptr;
        for (int i = 0; i < 64; ++i) Mutable(i).age = -1;
        for (int i = 0; i < 64; ++i) list->StartTide(1, 10, 0, 0, 0, 100 + i, i);
        Step();
        host.ClearCalls();
        int depth = 0;
        bool entered = false, running = false;
        host.onSeaTideEnd = [&](int value1, int value2) {
            entered = entered || depth > 0;
            if (depth > 2) return;  // a list that calls back without end stops here
            ++depth;
            for (int i = 0; i < 64; ++i) running = running || (T(i).age >= 0 && T(i).value1 == value1);
            if (c.back == StepAgain) Step();
            if (c.back != StepAgain) list->StartTide(1, 10, 0, 0, 0, value1 + 1000, value2);
            if (c.back == RestartTwice) list->StartTide(1, 10, 0, 0, 0, value1 + 2000, value2);
            --depth;
        };
        if (c.trigger == Start65th) list->StartTide(1, 10, 0, 0, 0, 500, 5);
        if (c.trigger == OneAgesOut) Mutable(5).age = 249;
        if (c.trigger == AllAgeOut) {
            for (int i = 0; i < 64; ++i) Mutable(i).age = 249;
        }
        if (c.trigger != Start65th) Step();
        EXPECT_FALSE(entered);
        EXPECT_FALSE(running);
        const std::vector<std::string> ends = Ends();
        EXPECT_EQ(ends.size(), c.ends);
        EXPECT_EQ(std::set<std::string>(ends.begin(), ends.end()).size(), ends.size());
        EXPECT_EQ(T(c.record).value1, c.value1);
        EXPECT_EQ(T(c.record).age, c.age);
    }
    host.onSeaTideEnd = nullptr;
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

TEST_F(SeaTideTest, AnUnsteppedTideEndsWithoutTellingTheHost) {
    for (int i = 0; i < 64; ++i) list->StartTide(1, 10, 0, 0, 0, i, i);
    list->StartTide(1, 10, 0, 0, 0, 99, 99);  // all at age 0: the first is replaced
    EXPECT_TRUE(Ends().empty());
    EXPECT_EQ(T(0).value1, 99);
    EXPECT_EQ(T(1).value1, 1);
}

TEST_F(SeaTideTest, LeavingTheWindowEndsAndReports) {
    list->StartTide(1, 10, 0, 0, 0, 3, 4);
    list->StartTide(0, 10, 0, 0, 0, 5, 6);
    Step();
    // 2001 pixels to the side, then 1501 pixels below.
    list->UpdateAndDraw(0, 0, 0, 0, 800, 600);
    EXPECT_TRUE(Ends().empty());
    Mutable(0).baseX = 2001 + 64 * 10;
    list->UpdateAndDraw(10, 0, 0, 0, 800, 600);  // still inside: this step moves it out
    list->UpdateAndDraw(0, 0, 0, 0, 800, 600);
    EXPECT_EQ(Ends(), std::vector<std::string>{"3,4"});
    list->UpdateAndDraw(0, -50, 0, 0, 800, 600);  // 1,600 pixels above
    EXPECT_EQ(Ends(), (std::vector<std::string>{"3,4", "5,6"}));
}

TEST_F(SeaTideTest, OtherKindsAndDirectionsAreRefused) {
    struct Case {
        int kind, direction;
        bool taken;
    } const cases[] = {{2, 0, false}, {-1, 0, false}, {0, 8, false}, {1, -1, false}, {1, 0x108, false},
                       {1, 0x107, true}, {0, 7, true}};
    for (const Case& c : cases) {
        list->StartTide(c.kind, 10, 0, 0, c.direction, 1, 1);
        EXPECT_EQ(T(0).age >= 0, c.taken) << c.kind << " " << c.direction;
        if (c.taken) {
            EXPECT_EQ(T(0).direction, 7);
        }
        Mutable(0).age = -1;
    }
}

TEST_F(SeaTideTest, DrawnAtItsViewPositionAndCulled) {
    list->StartTide(1, 100, 1000, 500, 2, 0, 0);
    list->UpdateAndDraw(15, 15, 900, 450, 800, 600);
    ASSERT_EQ(graphic.tides.size(), 1u);
    const auto& d = graphic.tides[0];
    EXPECT_EQ(d.x, T(0).x - 900);
    EXPECT_EQ(d.y, T(0).y - 450);
    EXPECT_EQ(d.texture, wave);
    EXPECT_FLOAT_EQ(d.size, 101.0f);
    EXPECT_EQ(d.direction, 2);
    // Culled 256 pixels or more outside the box. Stepped from age 100 the
    // tide stands at x 1000 + 54 (80 - 80 cos 1.25), y 500.
    constexpr int X = 1054, Y = 500;
    struct Case {
        int left, top, width, height;
        bool drawn;
    } const cases[] = {{X + 255, 0, 800, 600, true},    {X + 256, 0, 800, 600, false},
                       {0, 0, X - 256 + 1, 600, true},  {0, 0, X - 256, 600, false},
                       {0, Y + 256, 800, 600, false},   {0, Y + 255, 800, 600, true},
                       {0, 0, 1200, Y - 256, false},    {0, 0, 1200, Y - 255, true}};
    for (const Case& c : cases) {
        graphic.Clear();
        Mutable(0).age = 100;
        list->UpdateAndDraw(15, 15, c.left, c.top, c.width, c.height);
        ASSERT_EQ(T(0).x, X);
        EXPECT_EQ(graphic.tides.size(), c.drawn ? 1u : 0u) << c.left << " " << c.width << " " << c.top << " " << c.height;
    }
    // Without the wave image nothing is drawn.
    manager.ClearCache();
    graphic.Clear();
    list->UpdateAndDraw(15, 15, 0, 0, 800, 600);
    EXPECT_TRUE(graphic.tides.empty());
}

TEST_F(SeaTideTest, ExtremeHostValuesStayInRange) {
    for (int value : {INT_MAX, INT_MIN}) {
        list->StartTide(0, value, value, value, 1, value, value);
        list->StartTide(1, value, value, value, 3, value, value);
        for (int i = 0; i < 100; ++i) list->UpdateAndDraw(value / 64, value / 32, value, value, value, value);
        list->UpdateAndDraw(value, value, value, value, value, value);
    }
    EXPECT_TRUE(host.Calls("ReportException").empty());
}

// ---- Read back ------------------------------------------------------------------------------------------

class SeaTidePixelTest : public drawtest::DrawTest {
protected:
    void TearDown() override {
        manager.ClearCache();
        drawtest::DrawTest::TearDown();
    }
    CTexManager manager{nullptr};
};

TEST_F(SeaTidePixelTest, ATideShowsAtItsViewPositionInItsGrey) {
    // A white wave at alpha 0x88; the tide adds 136 x grey / 255 to the view.
    sTexEncodeOptions_t options;
    std::string error;
    const auto bytes = EncodeTex({MakePicture(64, 64, [](int, int) { return 0xFFFFFF88u; })}, options, &error);
    manager.DecodeTexture(Id(49, 550), bytes.data(), unsigned(bytes.size()));
    ASSERT_NE(manager.GetTextureAsync(Id(49, 550), CWeather::kImageKind, nullptr), nullptr);
    CWeather weather(graphic.get(), &manager, nullptr);
    auto* list = static_cast<CWeather::CSeaTideList*>(weather.GetSeaTideList());
    list->StartTide(1, 60, 1100, 620, 0, 0, 0);  // up
    for (int i = 0; i < 50; ++i) list->UpdateAndDraw(17, 19, 1000, 500, kWidth, kHeight);  // age 100: grey 255
    Begin();
    list->UpdateAndDraw(17, 19, 1000, 500, kWidth, kHeight);
    End();
    const Tide& tide = list->GetTide(0);
    ASSERT_EQ(tide.age, 102);
    const int cx = tide.x - 1000, cy = tide.y - 500;
    EXPECT_EQ(cx, 100);
    const uint32_t centre = Pixel(cx, cy);
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 0x20 + 136, 3);
    EXPECT_NEAR(int((centre >> 8) & 0xFF), 0x40 + 136, 3);
    // The quad is size 111 across (x) and half of it along (y).
    EXPECT_EQ(Pixel(cx - 60, cy), drawtest::kBackground);
    EXPECT_EQ(Pixel(cx + 60, cy), drawtest::kBackground);
    EXPECT_EQ(Pixel(cx, cy - 32), drawtest::kBackground);
    EXPECT_EQ(Pixel(cx, cy + 32), drawtest::kBackground);
    EXPECT_EQ(ChangedPixels(0, 0, cx - 56, kHeight), 0);
}

}  // namespace
