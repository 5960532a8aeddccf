// CScreenshotWriter: the background thread that turns a copied frame into a
// JPEG file, so the rendering thread never waits for the encoder.
//
// Hand-over: the rendering thread submits a request only while the writer is
// idle; the request names a locked, read-only block of pixels (R5G6B5 or
// X8R8G8B8 rows with a pitch) and a scratch buffer. The writer converts the
// rows to packed RGB, encodes a baseline JPEG (YCbCr, 2x2 chroma subsampling,
// quality 95) into a new file of its own naming beside the target (created
// exclusively, never through a link) and renames it over the target only when
// encoding, writing and closing all succeeded. It makes no
// device call. The owner must wait for WaitIdle before it unlocks or frees the
// pixels or the buffer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// What became of a screenshot request.
enum class eScreenshotOutcome : int {
    None = 0,       // nothing requested yet
    Written,        // the file is in place
    Dropped,        // the writer was busy with an earlier request
    Refused,        // bad name or empty region, or asked for inside OnFrameEnd
    CopyFailed,     // the back buffer could not be copied
    LockFailed,     // the copy could not be locked for reading
    EncoderFailed,  // the encoder refused the picture
    WriteFailed,    // the file could not be created, written, flushed, closed or renamed
    Count,
};

// A text naming an outcome, for the debug output.
const char* ScreenshotOutcomeName(eScreenshotOutcome outcome);

struct sScreenshotRequest_t {
    std::string fileName;           // engine path of the JPEG file
    bool x8r8g8b8 = true;           // else R5G6B5
    int width = 0;                  // region size in pixels
    int height = 0;
    const uint8_t* pixels = nullptr;  // first pixel of the region
    int32_t pitch = 0;              // bytes from one source row to the next
    uint8_t* buffer = nullptr;      // scratch for width * height * 3 bytes
    size_t bufferSize = 0;
};

// Converts one source row to packed red, green, blue bytes.
void ConvertScreenshotRow(const uint8_t* source, bool x8r8g8b8, int width, uint8_t* rgb);

// The version stamp "V%s - Build%04d" in at most 255 bytes (a null version is
// empty).
std::string FormatScreenshotStamp(const char* version, int build);

class CScreenshotWriter {
public:
    CScreenshotWriter() = default;
    ~CScreenshotWriter();
    CScreenshotWriter(const CScreenshotWriter&) = delete;
    CScreenshotWriter& operator=(const CScreenshotWriter&) = delete;

    // Starts the thread; false when it cannot be started.
    bool Start();
    bool IsStarted() const { return m_thread.joinable(); }
    // True while a request is being written.
    bool IsBusy();
    // Hands a request to the writer; false (and nothing taken) while busy.
    bool Submit(const sScreenshotRequest_t& request);
    // Returns once no request is being written.
    void WaitIdle();
    // Finishes the request in hand, then ends the thread.
    void Stop();

    // Outcomes: the last one and how often each happened. The rendering
    // thread records its own (dropped, refused, copy, lock); the writer
    // records the rest.
    void Record(eScreenshotOutcome outcome);
    eScreenshotOutcome LastOutcome();
    int OutcomeCount(eScreenshotOutcome outcome);

    // Test hooks, process-wide. The n-th write into a screenshot file from now
    // on fails as on a full disk (0: none). The gate runs on the writer thread
    // when it takes a request, before it reads any pixel.
    // The wait hook runs on a thread that is about to wait for a busy writer
    // (WaitIdle, Stop).
    static void FailNthWrite(int n);
    static void SetWriterGate(std::function<void()> gate);
    static void SetWaitHook(std::function<void()> hook);

private:
    void Run();
    static void CallWaitHook();
    eScreenshotOutcome Write(const sScreenshotRequest_t& request);

    std::mutex m_mutex;
    std::condition_variable m_wake;   // a request or the stop flag arrived
    std::condition_variable m_idle;   // the writer finished a request
    bool m_stop = false;
    bool m_busy = false;
    bool m_pending = false;
    sScreenshotRequest_t m_request;
    eScreenshotOutcome m_last = eScreenshotOutcome::None;
    int m_counts[static_cast<int>(eScreenshotOutcome::Count)] = {};
    std::thread m_thread;
};
