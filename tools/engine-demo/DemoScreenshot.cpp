/*
 * Takes screenshots through the graphics object: at most one timed shot to a fixed file once a
 * second has passed, and one numbered shot per F12 press. Every requested path is remembered, so
 * Finish can later check that each file exists and return a status.
 */
#include "DemoScreenshot.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "engine/GraphicInterface.h"
#include "platform/win/Window.h"

DemoScreenshot::DemoScreenshot(CGraphicInterface* graphic, std::string outFolder, std::string timedFile)
    : m_graphic(graphic), m_outFolder(std::move(outFolder)), m_timedFile(std::move(timedFile)) {}

void DemoScreenshot::OnFrame(double elapsed) {
    // m_timedDone makes the timed shot fire once, and an empty file name means it never fires.
    if (!m_timedFile.empty() && !m_timedDone && elapsed >= 1.0) {
        m_timedDone = true;
        Save(m_timedFile);
    }
    for (uint32_t key : platform::TakeKeyPresses()) {
        if (key == platform::VK_F12) Save(NextNumberedName());
    }
}

void DemoScreenshot::Save(const std::string& path) {
    std::error_code error;
    // With any old file removed, a file that exists in Finish must come from this run; a failed
    // removal is only recorded in the error code.
    std::filesystem::remove(path, error);  // so Finish sees this run's file
    m_graphic->SaveScreenshot(path.c_str(), nullptr);
    m_asked.push_back(path);
    std::printf("engine-demo: screenshot asked for %s\n", path.c_str());
}

// The first screenshot-NNNN.jpg not in the output folder yet.
std::string DemoScreenshot::NextNumberedName() {
    std::error_code error;
    // m_next persists between calls, so the search resumes after the last number handed out and
    // skips taken names: with 0001 and 0002 present, the first press gives 0003 and leaves m_next
    // at 4.
    for (; m_next < 10000; ++m_next) {
        char name[32];
        std::snprintf(name, sizeof name, "/screenshot-%04d.jpg", m_next);
        const std::string path = m_outFolder + name;
        if (!std::filesystem::exists(path, error)) {
            ++m_next;
            return path;
        }
    }
    // Once every number is taken, m_next stays at 10000 and each later press reuses this name.
    return m_outFolder + "/screenshot-9999.jpg";
}

int DemoScreenshot::Finish() const {
    int status = 0;
    // A timed shot that never fired is a failure even when no file was asked for.
    if (!m_timedFile.empty() && !m_timedDone) {
        std::fprintf(stderr, "engine-demo: the run ended before the screenshot's second\n");
        status = 1;
    }
    std::error_code error;
    for (const std::string& path : m_asked) {
        if (std::filesystem::exists(path, error)) {
            std::printf("engine-demo: screenshot written to %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "engine-demo: the screenshot %s was not written\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
