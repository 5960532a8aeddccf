/*
 * Checks that the memory stream and the file stream behave alike on the same bytes, and pins down
 * where they differ. Streams writes the content to a temp file and opens both kinds over it. Line
 * reads one line into a buffer prefilled with 'Z' and returns only the counted bytes. The cases
 * cover CR LF handling, short maximum lengths, lines longer than one internal piece, trimming,
 * SkipLine limits, out-of-range Skip and Seek, windows over a shared FILE handle, copies of short
 * sources, and Close.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testing/TempDir.h"
#include "stream/FileStream.h"
#include "stream/MemoryStream.h"

namespace {

// Both kinds of stream over the same bytes: a memory block and a file.
struct Streams {
    TempDir dir;
    // The memory stream is built over text.data() without ownership, so the string must outlive
    // it; members are destroyed in reverse order, so text goes after memory and dir after file.
    std::string text;
    std::unique_ptr<DataStreamInterface> memory;
    std::unique_ptr<DataStreamInterface> file;
    explicit Streams(const std::string& content) : text(content) {
        memory = std::make_unique<CMemoryStream>(text.data(), static_cast<unsigned>(text.size()), false);
        dir.Write("f.bin", content);
        FILE* f = std::fopen((dir / "f.bin").c_str(), "rb");
        // Passing true hands the FILE to the stream, which then owns it.
        file = std::make_unique<CFileStream>("f.bin", f, true);
    }
};

std::string Line(DataStreamInterface& s, unsigned max, const char* delims, unsigned* n = nullptr) {
    char buffer[2048];
    // Bytes past the returned count are never looked at, so the 'Z' fill only marks unwritten
    // space.
    std::memset(buffer, 'Z', sizeof buffer);
    unsigned count = s.ReadLine(buffer, max, delims);
    if (n) *n = count;
    return std::string(buffer, count);
}

// The CR before the LF is dropped and not counted (n is 2 for "ab"); a read past the end returns 0
// bytes.
TEST(StreamTest, CrLfLinesOnBothStreams) {
    Streams s(std::string("ab\r\ncd", 6));
    for (DataStreamInterface* st : {s.memory.get(), s.file.get()}) {
        unsigned n = 0;
        EXPECT_EQ(Line(*st, 80, "\n", &n), "ab");
        EXPECT_EQ(n, 2u);
        EXPECT_EQ(Line(*st, 80, "\n", &n), "cd");
        EXPECT_TRUE(st->IsEnd());
        EXPECT_EQ(Line(*st, 80, "\n", &n), "");
        EXPECT_EQ(n, 0u);
    }
}

// The CR is only stripped when LF is the delimiter; with "," it stays in the line.
TEST(StreamTest, CrStaysWithoutLfDelimiter) {
    Streams s("ab\r,cd");
    for (DataStreamInterface* st : {s.memory.get(), s.file.get()}) EXPECT_EQ(Line(*st, 80, ","), "ab\r");
}

// With max 3, both streams return the rest of a long line on the next call. After "def" the memory
// stream goes straight to "XY", while the file stream first returns an empty line for the newline
// it had not consumed.
TEST(StreamTest, ShortMaxLengthLosesNothing) {
    Streams s("abcdef\nXY");
    EXPECT_EQ(Line(*s.memory, 3, "\n"), "abc");
    EXPECT_EQ(Line(*s.memory, 3, "\n"), "def");
    EXPECT_EQ(Line(*s.memory, 3, "\n"), "XY");
    EXPECT_EQ(Line(*s.file, 3, "\n"), "abc");
    EXPECT_EQ(Line(*s.file, 3, "\n"), "def");
    EXPECT_EQ(Line(*s.file, 3, "\n"), "");
    EXPECT_EQ(Line(*s.file, 3, "\n"), "XY");
}

TEST(StreamTest, FileLastLineWithoutNewlineThenBufferUntouched) {
    Streams s("one\ntwo");
    EXPECT_EQ(Line(*s.file, 80, "\n"), "one");
    EXPECT_EQ(Line(*s.file, 80, "\n"), "two");
    // A read at the end writes nothing, so the buffer keeps "keep".
    char buffer[8] = "keep";
    EXPECT_EQ(s.file->ReadLine(buffer, 7, "\n"), 0u);
    EXPECT_STREQ(buffer, "keep");
}

TEST(StreamTest, LongLinesComeBackWhole) {
    std::string longLine(300, 'x');
    Streams s(longLine + "\nnext");
    EXPECT_EQ(Line(*s.file, 1024, "\n"), longLine);
    EXPECT_EQ(Line(*s.file, 1024, "\n"), "next");
    // ReadLineString: lines of 255, 256 and 600 characters, with CR LF.
    std::string a(255, 'a'), b(256, 'b'), c(600, 'c');
    Streams t(a + "\n" + b + "\r\n" + c + "\r\nlast");
    for (DataStreamInterface* st : {t.memory.get(), t.file.get()}) {
        EXPECT_EQ(std::string(st->ReadLineString(false)), a);
        EXPECT_EQ(std::string(st->ReadLineString(false)), b);
        EXPECT_EQ(std::string(st->ReadLineString(false)), c);
        EXPECT_EQ(std::string(st->ReadLineString(false)), "last");
        // After the last line, both streams return an empty string rather than null.
        EXPECT_EQ(std::string(st->ReadLineString(false)), "");
    }
    // A CR LF split across two pieces (CR is byte 255 of the line).
    std::string d(254, 'd');
    // The CR must still be dropped even though its LF arrives in the next piece, leaving exactly
    // 254 d's.
    Streams u(d + "\r\nz");
    for (DataStreamInterface* st : {u.memory.get(), u.file.get()}) {
        EXPECT_EQ(std::string(st->ReadLineString(false)), d);
        EXPECT_EQ(std::string(st->ReadLineString(false)), "z");
    }
}

// A stream whose reads deliver nothing although it is not at its end, as a
// file cut short under an open window does. After 100 reads it gives up and
// says it has ended, so a reader that does not stop on its own still ends.
class StalledStream : public DataStream {
public:
    unsigned reads = 0;
    unsigned Read(void*, unsigned) override { return 0; }
    unsigned ReadLine(char*, unsigned, const char*) override {
        ++reads;
        return 0;
    }
    unsigned SkipLine(const char*) override { return 0; }
    void Skip(int) override {}
    void Seek(unsigned) override {}
    // Tell never changes, so the position shows no progress between reads.
    unsigned Tell() override { return 5; }
    bool IsEnd() override { return reads > 100; }
    void Close() override {}
};

// A single ReadLine that delivers 0 bytes ends ReadLineString at once, although IsEnd is still
// false; waiting for IsEnd would take more than 100 calls.
TEST(StreamTest, ReadLineStringStopsOnAReadThatDeliversNothing) {
    StalledStream stream;
    EXPECT_STREQ(stream.ReadLineString(false), "");
    EXPECT_EQ(stream.reads, 1u);
}

// Leading spaces and tabs, and the trailing space and CR, are removed; a line of only spaces trims
// to empty.
TEST(StreamTest, ReadLineStringTrims) {
    Streams s("  \tvalue \r\n   \nx");
    for (DataStreamInterface* st : {s.memory.get(), s.file.get()}) {
        EXPECT_STREQ(st->ReadLineString(true), "value");
        EXPECT_STREQ(st->ReadLineString(true), "");
        EXPECT_STREQ(st->ReadLineString(true), "x");
    }
}

TEST(StreamTest, SkipLineLimits) {
    std::string big(2000, 'q');
    Streams s(big + "\nafter");
    EXPECT_EQ(s.memory->SkipLine("\n"), 2000u);
    EXPECT_EQ(Line(*s.memory, 80, "\n"), "after");
    EXPECT_EQ(s.file->SkipLine("\n"), 1024u);  // the file stream skips at most 1024
    // The memory stream may stand one past the end; nothing reads past it.
    Streams t("tail");
    EXPECT_EQ(t.memory->SkipLine("\n"), 4u);
    // Skipping "tail", which has no newline, leaves Tell at 5, one past the 4-byte end; every
    // later call returns 0 or an empty string.
    EXPECT_EQ(t.memory->Tell(), 5u);
    EXPECT_TRUE(t.memory->IsEnd());
    char buffer[16];
    EXPECT_EQ(t.memory->Read(buffer, 16), 0u);
    EXPECT_EQ(t.memory->ReadLine(buffer, 15, "\n"), 0u);
    EXPECT_EQ(t.memory->SkipLine("\n"), 0u);
    EXPECT_EQ(std::string(t.memory->ReadLineString(false)), "");
}

TEST(StreamTest, SkipAndSeekOutOfRangeStayInside) {
    Streams s("0123456789");
    char buffer[32];
    for (DataStreamInterface* st : {s.memory.get(), s.file.get()}) {
        // A seek past the end is held at the end, so Read then gives nothing.
        st->Seek(1000);
        EXPECT_EQ(st->Read(buffer, 32), 0u);
        EXPECT_TRUE(st->IsEnd());
        st->Seek(2);
        // A negative skip larger than the position stops at 0.
        st->Skip(-100);
        EXPECT_EQ(st->Tell(), 0u);
        EXPECT_EQ(st->Read(buffer, 3), 3u);
        // A huge skip is held at the end rather than wrapping the position.
        st->Skip(0x7FFFFFFF);
        EXPECT_EQ(st->Read(buffer, 32), 0u);
        EXPECT_EQ(st->ReadLine(buffer, 31, "\n"), 0u);
        st->Seek(8);
        EXPECT_EQ(st->Read(buffer, 0xFFFFFFFFu), 2u);  // the clamp does not overflow
        EXPECT_EQ(std::string(buffer, 2), "89");
    }
}

TEST(StreamTest, WindowReadsItsOwnBytesWhateverTheHandleDoes) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 200; ++i) content += static_cast<char>('A' + i % 26);
    dir.Write("w.bin", content);
    FILE* f = std::fopen((dir / "w.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Two windows over one FILE: 10 bytes from offset 100 and 50 bytes from offset 20. Passing
    // false leaves the handle open, so fclose at the end closes it.
    CFileStream a(f, 100, 10, false);
    CFileStream b(f, 20, 50, false);
    EXPECT_EQ(a.GetSize(), 10u);
    EXPECT_EQ(a.Tell(), 0u);
    char buffer[64];
    std::fseek(f, 150, SEEK_SET);  // someone else moves the handle
    ASSERT_EQ(b.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), content.substr(20, 5));
    // Asking for 50 bytes yields 10, because reads stop at the window's end.
    EXPECT_EQ(a.Read(buffer, 50), 10u);
    EXPECT_EQ(std::string(buffer, 10), content.substr(100, 10));
    // b continues at byte 25 after a's read, so each window keeps its own position apart from the
    // handle's.
    ASSERT_EQ(b.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), content.substr(25, 5));
    a.Seek(4);
    EXPECT_EQ(a.Tell(), 4u);
    EXPECT_EQ(a.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), content.substr(104, 3));
    // A window running past the real end of the file yields fewer bytes.
    CFileStream c(f, 195, 20, false);
    // Offset 195 leaves 5 real bytes of the 200, so the read returns 5 and the window reports its
    // end.
    EXPECT_EQ(c.Read(buffer, 64), 5u);
    EXPECT_TRUE(c.IsEnd());
    std::fclose(f);
}

TEST(StreamTest, CopyOfAShortSourceHasNoUninitialisedBytes) {
    // A window claiming 50 bytes over a 20-byte file delivers 20.
    TempDir dir;
    dir.Write("s.bin", std::string(20, 'k'));
    FILE* f = std::fopen((dir / "s.bin").c_str(), "rb");
    CFileStream window(f, 0, 50, true);
    // The copy's size is the 20 bytes actually read, not the 50 the window claims.
    CMemoryStream copy(window, false);
    EXPECT_EQ(copy.GetSize(), 20u);
    char buffer[64];
    EXPECT_EQ(copy.Read(buffer, 64), 20u);
}

TEST(StreamTest, CloseFreesOnceAndEmpties) {
    char* block = new char[4]{'a', 'b', 'c', 'd'};
    auto* s = new CMemoryStream(block, 4, true);
    // Close frees the owned block and empties the stream, so size and reads drop to 0.
    s->Close();
    EXPECT_EQ(s->GetSize(), 0u);
    char buffer[4];
    EXPECT_EQ(s->Read(buffer, 4), 0u);
    delete s;  // must not free the block again (ASan would report it)

    TempDir dir;
    dir.Write("c.bin", "xyz");
    FILE* f = std::fopen((dir / "c.bin").c_str(), "rb");
    CFileStream fs("c.bin", f, true);
    EXPECT_STREQ(fs.GetName(), "c.bin");
    EXPECT_EQ(fs.GetSize(), 3u);
    fs.Close();
    // After Close, the file stream reads nothing and reports its end.
    EXPECT_EQ(fs.Read(buffer, 3), 0u);
    EXPECT_TRUE(fs.IsEnd());
}

}  // namespace
