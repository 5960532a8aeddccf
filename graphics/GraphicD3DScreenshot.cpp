// CGraphicD3D's screenshot request on the rendering thread: present the
// stamped frame, copy the back buffer into the system-memory screenshot
// surface, lock the region for reading and hand it to the writer thread
// (graphics/ScreenshotWriter.h), which encodes the file.
#include <algorithm>
#include <cstring>

#include "core/Failure.h"
#include "core/Host.h"
#include "engine/EngineHostInterface.h"
#include "graphics/GraphicD3D.h"
#include "graphics/GraphicsReport.h"

void CGraphicD3D::SaveScreenshot(const char* fileName, const RECT* region) {
    GuardedVoid(graphics::kSource, "CGraphicD3D::SaveScreenshot", graphics::kLineSaveScreenshot,
                [&] { RequestScreenshot(fileName, region); });
}

void CGraphicD3D::RecordScreenshot(eScreenshotOutcome outcome) {
    if (!m_screenshotWriter) m_screenshotWriter = std::make_unique<CScreenshotWriter>();
    m_screenshotWriter->Record(outcome);
}

void CGraphicD3D::WaitForScreenshotWriter() {
    if (m_screenshotWriter) m_screenshotWriter->WaitIdle();
}

void CGraphicD3D::WaitScreenshot() { WaitForScreenshotWriter(); }

eScreenshotOutcome CGraphicD3D::GetLastScreenshotOutcome() {
    return m_screenshotWriter ? m_screenshotWriter->LastOutcome() : eScreenshotOutcome::None;
}

int CGraphicD3D::GetScreenshotOutcomeCount(eScreenshotOutcome outcome) {
    return m_screenshotWriter ? m_screenshotWriter->OutcomeCount(outcome) : 0;
}

void CGraphicD3D::RequestScreenshot(const char* fileName, const RECT* region) {
    // Inside OnFrameEnd the frame is still open with its sprite batch not
    // yet drawn: there is no finished frame to copy.
    if (m_frameEnding) {
        RecordScreenshot(eScreenshotOutcome::Refused);
        return;
    }
    // A name that does not fit the request is refused, never cut into
    // another name.
    if (!fileName || fileName[0] == '\0' || strnlen(fileName, kScreenshotNameLimit + 1) > kScreenshotNameLimit) {
        RecordScreenshot(eScreenshotOutcome::Refused);
        return;
    }
    if (!m_backBuffer || !m_screenshotSurface || !m_screenshotBuffer) {
        RecordScreenshot(eScreenshotOutcome::CopyFailed);
        return;
    }
    // The region is clipped to the back buffer, which the surface holds whole.
    RECT area = region ? *region : RECT{0, 0, m_width, m_height};
    area.left = std::max<int32_t>(area.left, 0);
    area.top = std::max<int32_t>(area.top, 0);
    area.right = std::min<int32_t>(area.right, static_cast<int32_t>(m_presentParameters.BackBufferWidth));
    area.bottom = std::min<int32_t>(area.bottom, static_cast<int32_t>(m_presentParameters.BackBufferHeight));
    if (area.right <= area.left || area.bottom <= area.top) {
        RecordScreenshot(eScreenshotOutcome::Refused);
        return;
    }

    if (!m_screenshotWriter) m_screenshotWriter = std::make_unique<CScreenshotWriter>();
    if (!m_screenshotWriter->Start()) {
        RecordScreenshot(eScreenshotOutcome::WriteFailed);
        return;
    }
    if (m_screenshotWriter->IsBusy()) {
        RecordScreenshot(eScreenshotOutcome::Dropped);
        return;
    }
    // The writer is idle and stays so until Submit: the surface is ours.
    if (m_screenshotLocked) m_screenshotSurface->UnlockRect();
    m_screenshotLocked = false;

    // The last frame is presented once more with the version stamp drawn
    // over it; without a host or a stamp drawer the stamp is skipped.
    BeginFrame();
    if (CEngineHostInterface* host = GetHost(); host && m_stampDrawer) {
        std::string stamp = FormatScreenshotStamp(host->GetVersionText(), host->GetBuildNumber());
        m_stampDrawer(stamp.c_str());
    }
    EndFrame(nullptr);

    m_lastResult = m_device->GetRenderTargetData(m_backBuffer, m_screenshotSurface);
    if (FAILED(m_lastResult)) {
        RecordScreenshot(eScreenshotOutcome::CopyFailed);
        return;
    }
    D3DLOCKED_RECT locked{};
    m_lastResult = m_screenshotSurface->LockRect(&locked, &area, D3DLOCK_READONLY);
    if (FAILED(m_lastResult) || !locked.pBits) {
        if (SUCCEEDED(m_lastResult)) m_screenshotSurface->UnlockRect();
        RecordScreenshot(eScreenshotOutcome::LockFailed);
        return;
    }
    m_screenshotLocked = true;

    sScreenshotRequest_t request;
    request.fileName = fileName;
    request.x8r8g8b8 = m_presentParameters.BackBufferFormat == D3DFMT_X8R8G8B8;
    request.width = area.right - area.left;
    request.height = area.bottom - area.top;
    request.pixels = static_cast<const uint8_t*>(locked.pBits);
    request.pitch = locked.Pitch;
    request.buffer = m_screenshotBuffer.get();
    request.bufferSize = m_screenshotBufferSize;
    if (!m_screenshotWriter->Submit(request)) RecordScreenshot(eScreenshotOutcome::Dropped);
}
