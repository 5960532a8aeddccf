// What the soak run does besides drawing the demo's scene: every frame,
// strings never drawn before, images asked of the loader thread (more than
// the texture cache holds) and images the server must send; every few
// seconds sounds, music and MIDI started and stopped, the night's light and
// fog changed (the weather reel changes the weather on its own),
// a screenshot, and every half minute the catalogues reloaded with the
// download package removed, so that downloads start over.
#pragma once

#include <cstdint>
#include <string>

class CEngineInterface;
class SoakHost;

class SoakWork {
public:
    SoakWork(CEngineInterface* engine, SoakHost* host, std::string clientFolder, std::string outFolder, int width,
             int height);

    // Before the first frame: the texture cache's limit, the catalogues,
    // the images of the night and the weather reel, the music switched on.
    // False when a part of the engine is missing.
    bool Start();
    // The timed work due at 'elapsed' seconds; called before each frame.
    void Tick(double elapsed);
    // Everything drawn in frame 'frame' (a frame is open).
    void Draw(uint32_t frame, double elapsed);
    // Stops every sound; prints what the run did.
    void Finish();

private:
    void PlaySounds(double elapsed);
    void ReloadCatalogues();
    void DrawStrings(uint32_t frame);
    void DrawImages(uint32_t frame);

    CEngineInterface* m_engine;
    SoakHost* m_host;
    std::string m_clientFolder;
    std::string m_outFolder;
    int m_width;
    int m_height;

    double m_nextChime = 0;
    double m_nextSurf = 0;
    double m_nextMusic = 0;
    double m_nextMidi = 0;
    double m_nextScreenshot = 5;
    double m_nextRange = 0;
    double m_nextReload = 30;
    bool m_surfPlaying = false;
    bool m_midiPlaying = false;
    int m_track = 0;
    int m_rangeStart = 0;
    int64_t m_strings = 0;
    int64_t m_imagesDrawn = 0;
    int m_screenshots = 0;
    int m_reloads = 0;
    int m_sounds = 0;
};
