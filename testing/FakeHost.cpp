/*
 * Implements each host slot by recording its name and its arguments as text, then answering from a
 * public field the test set beforehand. Some slots instead call an optional hook after recording.
 * Every recording goes through Record under one mutex, so the engine's threads can report while
 * the test reads. Calls, Calls(name) and CallNames return copies taken under that lock.
 */
#include "testing/FakeHost.h"

void FakeHost::Record(std::string name, std::vector<std::string> args, std::vector<uint8_t> bytes) {
    // The lock is held only while the call is appended. It has been released before any hook runs,
    // so a hook that calls back into the engine, and through it into this host again, does not
    // relock the non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(Call{std::move(name), std::move(args), std::move(bytes)});
}

HWND FakeHost::GetMainWindow() {
    Record("GetMainWindow", {});
    return mainWindow;
}

const char* FakeHost::GetClientFolder() {
    Record("GetClientFolder", {});
    return clientFolder.c_str();
}

void FakeHost::ReportException(const char* file, const char* function, int line, CSeException* exception,
                               const char* what) {
    // Null text pointers are recorded as "(null)", and the exception only as present or absent,
    // because its contents are never read.
    Record("ReportException", {file ? file : "(null)", function ? function : "(null)", std::to_string(line),
                               exception ? "exception" : "(null)", what ? what : "(null)"});
}

void FakeHost::OnSeaTideEnd(int value1, int value2) {
    // The call is recorded before the hook runs, so a hook that inspects Calls already sees its
    // own call.
    Record("OnSeaTideEnd", {std::to_string(value1), std::to_string(value2)});
    if (onSeaTideEnd) onSeaTideEnd(value1, value2);
}

void FakeHost::OnFrameEnd() {
    Record("OnFrameEnd", {});
    if (onFrameEnd) onFrameEnd();
}
void FakeHost::OnDeviceLost() { Record("OnDeviceLost", {}); }
void FakeHost::OnDeviceReleased() { Record("OnDeviceReleased", {}); }
void FakeHost::OnDeviceReset(D3DPRESENT_PARAMETERS* parameters) {
    Record("OnDeviceReset", {parameters ? "parameters" : "(null)"});
}
void FakeHost::OnDeviceRecreated() { Record("OnDeviceRecreated", {}); }

const char* FakeHost::GetVersionText() {
    Record("GetVersionText", {});
    return versionText.c_str();
}

int FakeHost::GetBuildNumber() {
    Record("GetBuildNumber", {});
    return buildNumber;
}

bool FakeHost::ShouldCopyIniToSubFolder() {
    Record("ShouldCopyIniToSubFolder", {});
    return copyIniToSubFolder;
}

bool FakeHost::IsSubFolderMode() {
    Record("IsSubFolderMode", {});
    return subFolderMode;
}

const char* FakeHost::GetSubFolderName() {
    Record("GetSubFolderName", {});
    return subFolderName.c_str();
}

bool FakeHost::SkipPendingDownloads() {
    Record("SkipPendingDownloads", {});
    return skipPendingDownloads;
}

void FakeHost::SendDownloadRequest(const void* message, int length) {
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    std::vector<uint8_t> copy;
    // The message bytes are copied only for a non-null pointer with a positive length; otherwise
    // the call is recorded with no bytes but with the length as given.
    if (bytes && length > 0) copy.assign(bytes, bytes + length);
    Record("SendDownloadRequest", {std::to_string(length)}, std::move(copy));
    if (onDownloadRequest) onDownloadRequest();
}

void FakeHost::RequestDownload(const std::string& path, int textureId, int keyLow, int keyHigh, int isTexture) {
    Record("RequestDownload", {path, std::to_string(textureId), std::to_string(keyLow), std::to_string(keyHigh),
                               std::to_string(isTexture)});
    if (onDownloadRequest) onDownloadRequest();
}

const char* FakeHost::GetDownloadFolder() {
    Record("GetDownloadFolder", {});
    return downloadFolder.c_str();
}

int FakeHost::IsEmbeddedWindow() {
    Record("IsEmbeddedWindow", {});
    return embeddedWindow;
}

// Returns a copy, so the caller can go through it while other threads keep recording.
std::vector<FakeHost::Call> FakeHost::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<FakeHost::Call> FakeHost::Calls(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Call> out;
    for (const Call& call : m_calls) {
        if (call.name == name) out.push_back(call);
    }
    return out;
}

std::vector<std::string> FakeHost::CallNames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const Call& call : m_calls) out.push_back(call.name);
    return out;
}

void FakeHost::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}
