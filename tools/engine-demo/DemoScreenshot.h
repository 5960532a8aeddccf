// The demo's screenshots: one to a named file after the first second
// (--screenshot FILE), and with a real window one on each F12 press, saved
// as screenshot-NNNN.jpg in the output folder. The engine writes them on its
// writer thread; the device's release waits for it.
#pragma once

#include <string>
#include <vector>

class CGraphicInterface;

class DemoScreenshot {
public:
    DemoScreenshot(CGraphicInterface* graphic, std::string outFolder, std::string timedFile);
    // Called between frames (a screenshot presents the last frame again).
    void OnFrame(double elapsed);
    // After the device is released: 0 when every file asked for exists.
    int Finish() const;

private:
    void Save(const std::string& path);
    std::string NextNumberedName();

    CGraphicInterface* m_graphic;
    std::string m_outFolder;
    std::string m_timedFile;
    bool m_timedDone = false;
    int m_next = 1;
    std::vector<std::string> m_asked;
};
