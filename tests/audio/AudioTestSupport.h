// A client folder with a sound table, effects in a data folder and music,
// and the engine built on it through CreateEngine.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "testing/AudioFixtures.h"
#include "testing/ClientFolder.h"

class AudioEngine {
public:
    // Effects live in Data\Data1 (its catalogue Data\Data1.hash), music in
    // music\Background, MIDI in music\midi; the table is music.ini.
    explicit AudioEngine(bool manual = true);
    ~AudioEngine();

    void WriteIni(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections);
    void WriteEffect(const std::string& name, const fixtures::Pcm& pcm);
    void RemoveEffect(const std::string& name);
    void WriteMusic(const std::string& file, const std::vector<uint8_t>& bytes);
    void WriteMidi(int number, const std::vector<uint8_t>& bytes);
    // Builds the engine (the table is read now) and loads the catalogues.
    CAudio& Create();
    void Destroy();

    // Renders frames through the device (manual mode).
    std::vector<int16_t> Render(int frames);
    int LoadedSlots();
    int Reports() { return static_cast<int>(folder.host.Calls("ReportException").size()); }

    ClientFolder folder;
    CAudio* audio = nullptr;
    bool manual;
};

// Runs 'call' on a thread and tells whether it returned within 10 seconds:
// a hang guard, so that a call that would never return fails its test
// instead of stopping the run. On a timeout 'unblock' (when given) is run and
// the call waited for once more. A call still blocked then holds what the
// rest of the run would wait on (a lock, the device), so the process ends at
// once with a failure.
bool ReturnsInTime(const std::function<void()>& call, const std::function<void()>& unblock = nullptr);
