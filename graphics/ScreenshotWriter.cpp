/*
 * Runs one background thread that turns a locked screenshot region into a JPEG file and records
 * how each request ended. Submit stores the request under m_mutex and sets busy and pending; Run
 * copies it, drops the lock, converts the rows into the caller's buffer, encodes them through
 * libjpeg into a temporary file and renames that over the target. Busy is cleared only after the
 * outcome is recorded, which is what WaitIdle and Stop wait for. Start must run before Submit,
 * which refuses while no thread exists. The failure countdown, gate and wait hook are statics
 * shared by every writer.
 */
#include "graphics/ScreenshotWriter.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/codepage/GbkChar.h"
#include "platform/win/Debug.h"
#include "platform/win/Folder.h"

namespace {

// Passed to jpeg_set_quality with baseline forced.
constexpr int kQuality = 95;
// Size of the destination buffer; each full buffer becomes one WriteChunk call.
constexpr size_t kOutputChunk = 64 * 1024;

// Counts writes down; the write that finds it at 1 fails and leaves 0, which fails none. After
// FailNthWrite(3), writes one and two succeed (3→2, 2→1) and the third fails.
std::atomic<int> s_failCountdown{0};
// Guards s_gate and s_waitHook; each is copied out under the lock and called after it is released.
std::mutex s_gateMutex;
std::function<void()> s_gate;
std::function<void()> s_waitHook;

// One write into the file, unless the test hook makes this one fail.
bool WriteChunk(int file, const uint8_t* data, size_t size) {
    int left = s_failCountdown.load();
    // A failed exchange reloads 'left', so the loop ends once the decrement succeeds or the count
    // is already 0.
    while (left > 0 && !s_failCountdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) return false;
    return platform::WriteAll(file, data, size);
}

// Splits an engine path after its last separator ('\' or '/', never the
// trail byte of a GBK character); the folder keeps the separator, so "\a"
// and "/a" keep their meaning.
void SplitFolder(const std::string& path, std::string& folder, std::string& name) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // A GBK lead byte takes the next byte with it, so a trail byte equal to '\' is never a
        // separator.
        if (i + 1 < path.size() && platform::IsGbkChar(c, static_cast<unsigned char>(path[i + 1]))) {
            ++i;
        } else if (c == '\\' || c == '/') {
            start = i + 1;
        }
    }
    // "shots\a.jpg" gives folder "shots\" and name "a.jpg"; a path without a separator gives an
    // empty folder; a trailing separator gives an empty name, which Write answers with
    // WriteFailed.
    folder = path.substr(0, start);
    name = path.substr(start);
}

// libjpeg reports errors through error_exit, whose default ends the process;
// ours jumps back into the encoding function, which then fails the request.
struct sJpegError_t {
    // Must stay the first member: JpegErrorExit casts info->err back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<sJpegError_t*>(info->err)->jump, 1);
}

// Warnings and trace messages are discarded.
void JpegSilence(j_common_ptr, int) {}

// A destination writing to a file descriptor in chunks; a failed write
// aborts the encoding.
struct sJpegFileDestination_t {
    // Must stay the first member: the destination callbacks cast info->dest back to the whole
    // struct.
    jpeg_destination_mgr manager;
    int file;
    // The buffer makes the struct larger than kOutputChunk, so Write allocates it on the heap.
    uint8_t buffer[kOutputChunk];
};

void DestinationInit(j_compress_ptr info) {
    auto* dest = reinterpret_cast<sJpegFileDestination_t*>(info->dest);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = kOutputChunk;
}

boolean DestinationEmpty(j_compress_ptr info) {
    auto* dest = reinterpret_cast<sJpegFileDestination_t*>(info->dest);
    // libjpeg calls this only when the buffer is full, so the whole chunk is written.
    if (!WriteChunk(dest->file, dest->buffer, kOutputChunk)) ERREXIT(info, JERR_FILE_WRITE);
    dest->manager.next_output_byte = dest->buffer;
    dest->manager.free_in_buffer = kOutputChunk;
    return TRUE;
}

void DestinationTerm(j_compress_ptr info) {
    auto* dest = reinterpret_cast<sJpegFileDestination_t*>(info->dest);
    // The bytes after the last full chunk; this may be 0, and that empty write still consumes one
    // step of the fail countdown.
    const size_t used = kOutputChunk - dest->manager.free_in_buffer;
    if (!WriteChunk(dest->file, dest->buffer, used)) ERREXIT(info, JERR_FILE_WRITE);
}

// Encodes 'rgb' (width * height packed pixels) into 'file'. Nothing with a
// destructor lives in this frame: libjpeg errors long-jump back into it.
// Answers Written, EncoderFailed or WriteFailed.
eScreenshotOutcome EncodeJpeg(int file, const uint8_t* rgb, int width, int height,
                              sJpegFileDestination_t* dest) {
    jpeg_compress_struct info;
    sJpegError_t error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegSilence;
    // Which stage failed: 0 set-up, 1 compressing (a write failure shows as
    // JERR_FILE_WRITE).
    volatile int created = 0;
    // 'created' is volatile so its value set before the long jump is the one read here; only a
    // created compressor is destroyed.
    if (setjmp(error.jump)) {
        // ERREXIT in the destination callbacks sets this code before error_exit jumps.
        const bool writeFailed = error.manager.msg_code == JERR_FILE_WRITE;
        if (created) jpeg_destroy_compress(&info);
        return writeFailed ? eScreenshotOutcome::WriteFailed : eScreenshotOutcome::EncoderFailed;
    }
    jpeg_create_compress(&info);
    created = 1;
    dest->file = file;
    dest->manager.init_destination = DestinationInit;
    dest->manager.empty_output_buffer = DestinationEmpty;
    dest->manager.term_destination = DestinationTerm;
    info.dest = &dest->manager;

    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    jpeg_set_quality(&info, kQuality, TRUE);
    // Set after jpeg_set_colorspace, which assigns its own sampling factors: luma 2x2 against
    // chroma 1x1 halves chroma resolution both ways.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is not const; rows are packed with no padding, 'stride' bytes apart.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return eScreenshotOutcome::Written;
}

}  // namespace

// Texts used by Record in its debug output.
const char* ScreenshotOutcomeName(eScreenshotOutcome outcome) {
    switch (outcome) {
    case eScreenshotOutcome::None: return "none";
    case eScreenshotOutcome::Written: return "written";
    case eScreenshotOutcome::Dropped: return "dropped (writer busy)";
    case eScreenshotOutcome::Refused: return "refused (bad name or region, or inside OnFrameEnd)";
    case eScreenshotOutcome::CopyFailed: return "back-buffer copy failed";
    case eScreenshotOutcome::LockFailed: return "lock failed";
    case eScreenshotOutcome::EncoderFailed: return "encoder failed";
    case eScreenshotOutcome::WriteFailed: return "write failed";
    default: return "?";
    }
}

// Converts one row into packed RGB, 3 bytes per pixel, from X8R8G8B8 or else from 16-bit 5-6-5.
void ConvertScreenshotRow(const uint8_t* source, bool x8r8g8b8, int width, uint8_t* rgb) {
    if (x8r8g8b8) {
        // Bytes in memory: blue, green, red, unused.
        for (int x = 0; x < width; ++x, source += 4, rgb += 3) {
            rgb[0] = source[2];
            rgb[1] = source[1];
            rgb[2] = source[0];
        }
        return;
    }
    for (int x = 0; x < width; ++x, source += 2, rgb += 3) {
        // Little-endian 16-bit pixel. Low bits are not refilled: 0xFFFF gives (248, 252, 248), not
        // white.
        const uint32_t p = static_cast<uint32_t>(source[0]) | (static_cast<uint32_t>(source[1]) << 8);
        rgb[0] = static_cast<uint8_t>((p >> 8) & 0xF8);
        rgb[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
        rgb[2] = static_cast<uint8_t>((p & 0x1F) << 3);
    }
}

std::string FormatScreenshotStamp(const char* version, int build) {
    char text[256];
    // Version "1.2" with build 7 gives "V1.2 - Build0007"; a null version gives "V - Build0007";
    // longer text is cut to 255 characters.
    std::snprintf(text, sizeof text, "V%s - Build%04d", version ? version : "", build);
    return text;
}

// ---- The thread -------------------------------------------------------------------

CScreenshotWriter::~CScreenshotWriter() { Stop(); }

bool CScreenshotWriter::Start() {
    // Repeated calls keep the running thread; a thread that cannot be created throws system_error,
    // answered with false.
    if (m_thread.joinable()) return true;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CScreenshotWriter::IsBusy() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busy;
}

bool CScreenshotWriter::Submit(const sScreenshotRequest_t& request) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Refused while a request is in hand, while stopping, or before Start; the caller records
        // Dropped.
        if (m_busy || m_stop || !m_thread.joinable()) return false;
        m_request = request;
        m_busy = true;
        // m_pending wakes Run; m_busy stays set until the file is done, so the locked surface
        // stays with the writer.
        m_pending = true;
    }
    m_wake.notify_one();
    return true;
}

void CScreenshotWriter::WaitIdle() {
    // The hook runs only when there is something to wait for, before blocking.
    if (IsBusy()) CallWaitHook();
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate also covers busy having cleared before the wait begins.
    m_idle.wait(lock, [this] { return !m_busy; });
}

void CScreenshotWriter::Stop() {
    if (!m_thread.joinable()) return;
    // Run finishes a pending request before it looks at m_stop, so joining also waits for it.
    if (IsBusy()) CallWaitHook();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared so that a later Start and Submit work again.
    m_stop = false;
    m_busy = false;
    m_pending = false;
}

void CScreenshotWriter::Record(eScreenshotOutcome outcome) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last = outcome;
        ++m_counts[static_cast<int>(outcome)];
    }
    // Every outcome but Written also goes to the debugger output.
    if (outcome != eScreenshotOutcome::Written) {
        const std::string text = std::string("SaveScreenshot: ") + ScreenshotOutcomeName(outcome) + "\n";
        OutputDebugStringA(text.c_str());
    }
}

eScreenshotOutcome CScreenshotWriter::LastOutcome() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

int CScreenshotWriter::OutcomeCount(eScreenshotOutcome outcome) {
    const int index = static_cast<int>(outcome);
    // An outcome outside the table answers 0.
    if (index < 0 || index >= static_cast<int>(eScreenshotOutcome::Count)) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts[index];
}

void CScreenshotWriter::FailNthWrite(int n) { s_failCountdown = n > 0 ? n : 0; }

void CScreenshotWriter::SetWriterGate(std::function<void()> gate) {
    std::lock_guard<std::mutex> lock(s_gateMutex);
    s_gate = std::move(gate);
}

void CScreenshotWriter::SetWaitHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(s_gateMutex);
    s_waitHook = std::move(hook);
}

void CScreenshotWriter::CallWaitHook() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(s_gateMutex);
        hook = s_waitHook;
    }
    if (hook) hook();
}

void CScreenshotWriter::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The predicate also absorbs spurious wakeups.
        m_wake.wait(lock, [this] { return m_pending || m_stop; });
        if (m_pending) {
            m_pending = false;
            // The request is copied and the lock dropped so IsBusy and Submit do not block during
            // encoding, and because Record takes m_mutex itself.
            const sScreenshotRequest_t request = m_request;
            lock.unlock();
            std::function<void()> gate;
            {
                std::lock_guard<std::mutex> gateLock(s_gateMutex);
                gate = s_gate;
            }
            if (gate) gate();
            Record(Write(request));
            lock.lock();
            // Cleared after Record, so once WaitIdle returns LastOutcome already holds this
            // request's outcome.
            m_busy = false;
            m_idle.notify_all();
        }
        if (m_stop) break;
    }
    // The lock is still held here.
    m_busy = false;
    m_idle.notify_all();
}

eScreenshotOutcome CScreenshotWriter::Write(const sScreenshotRequest_t& request) {
    // The buffer must hold width * height * 3 bytes: 800 x 600 needs 1,440,000.
    const size_t rowBytes = static_cast<size_t>(request.width) * 3;
    if (!request.pixels || !request.buffer || request.width <= 0 || request.height <= 0 ||
        rowBytes * static_cast<size_t>(request.height) > request.bufferSize) {
        return eScreenshotOutcome::EncoderFailed;
    }
    for (int y = 0; y < request.height; ++y) {
        // Source rows are 'pitch' bytes apart, which may exceed the row's own bytes.
        ConvertScreenshotRow(request.pixels + static_cast<ptrdiff_t>(y) * request.pitch, request.x8r8g8b8,
                             request.width, request.buffer + rowBytes * static_cast<size_t>(y));
    }

    // The picture goes to a new file of our own naming beside the target,
    // created exclusively and never through a link, and replaces the target
    // only when complete: no broken file appears, an old one stays, and the
    // rename is the only step that touches the target's name.
    std::string folderPath, name;
    SplitFolder(request.fileName, folderPath, name);
    platform::CFolder folder;
    if (name.empty() || !folder.Open(folderPath.c_str())) return eScreenshotOutcome::WriteFailed;
    std::string temporary;
    const int file = folder.CreateTemporary(temporary);
    if (file < 0) return eScreenshotOutcome::WriteFailed;
    auto dest = std::make_unique<sJpegFileDestination_t>();
    eScreenshotOutcome outcome = EncodeJpeg(file, request.buffer, request.width, request.height, dest.get());
    // A failed close turns a successful encoding into WriteFailed.
    if (close(file) != 0 && outcome == eScreenshotOutcome::Written) outcome = eScreenshotOutcome::WriteFailed;
    if (outcome == eScreenshotOutcome::Written && !folder.Replace(temporary, name.c_str())) {
        outcome = eScreenshotOutcome::WriteFailed;
    }
    // The temporary file is removed after any failure, including a failed Replace.
    if (outcome != eScreenshotOutcome::Written) folder.Remove(temporary);
    return outcome;
}
