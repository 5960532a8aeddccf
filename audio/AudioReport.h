// The names and numbers under which the audio facade reports a failure to
// the host (ReportException: source name, "Class::Method", line). They are
// fixed here rather than taken from __LINE__: hosts file and match crash
// reports by these values, so they must not change when the code moves.
#pragma once

namespace audio {

constexpr const char* kSource = "Audio";

constexpr int kLineCAudio = 578;
constexpr int kLineDestructor = 596;
constexpr int kLineTimerHandler = 884;
constexpr int kLineAttenuationVol = 1176;
constexpr int kLinePlayEx = 1360;
constexpr int kLinePlay = 1433;
constexpr int kLineStopMidi = 1534;
constexpr int kLineSetPositionMidi = 1546;
constexpr int kLineSetPan = 1559;
constexpr int kLineGetAudio = 1617;
constexpr int kLineStop = 1713;
constexpr int kLineStopAll = 1729;
constexpr int kLineResumeAll = 1738;
constexpr int kLinePauseAll = 1747;
constexpr int kLineRestartAll = 1768;
constexpr int kLineSetAllVol = 1801;
constexpr int kLineSetVolumeMusic = 1856;
constexpr int kLineMusicPlaying = 1878;
constexpr int kLinePlayMusic = 1982;
constexpr int kLineStopMusic = 1998;
constexpr int kLineStopAllMusic = 2020;
constexpr int kLineLoadIni = 382;
constexpr int kLineLoadCfg = 458;

}  // namespace audio
