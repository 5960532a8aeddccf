// The names and numbers under which the weather and the sea tide list report a failure to the
// host (ReportException: source name, "Class::Method", line). They are fixed
// here rather than taken from __LINE__: hosts file and match crash reports by
// these values, so they must not change when the code moves between files or
// functions are split.
#pragma once

namespace weather {

constexpr const char* kSource = "Weather";

constexpr int kLineInit = 58;  // CWeather::Init
constexpr int kLineSetWeather = 95;  // CWeather::SetWeather
constexpr int kLineSetParticleCount = 138;  // CWeather::SetParticleCount
constexpr int kLineScroll = 197;  // CWeather::Scroll
constexpr int kLineUpdate = 222;  // CWeather::Update
constexpr int kLineDraw = 236;  // CWeather::Draw
constexpr int kLineDrawClouds = 489;  // CWeather::DrawClouds
constexpr int kLineStartTide = 57;  // CWeather::CSeaTideList::StartTide
constexpr int kLineUpdateAndDraw = 127;  // CWeather::CSeaTideList::UpdateAndDraw

}  // namespace weather
