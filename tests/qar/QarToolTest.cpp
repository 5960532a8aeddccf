// The qar tool end to end: real packages and folders in a temporary folder,
// the tool run as a separate process, its output and exit status checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ByteOrder.h"
#include "engine/Version.h"
#include "package/KeyCatalogue.h"
#include "package/Qar.h"
#include "support/RawPackage.h"
#include "support/ToolRun.h"
#include "testing/TempDir.h"

namespace {

using Result = ToolResult;

// Reads the whole file as raw bytes; a missing or unreadable file gives an empty string, because
// the stream iterator is at its end at once.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own temporary folder `dir`, and every tool run is started in it, so relative
// paths and stray outputs stay inside that folder.
class QarToolTest : public ::testing::Test {
protected:
    // Runs qar with the arguments (output not a terminal, so no progress line).
    // With stackKiB, qar runs with that much stack.
    Result Run(const std::vector<std::string>& args, int stackKiB = 0) {
        // A positive stackKiB becomes the shell prefix "ulimit -s N && exec", which lowers the
        // stack limit and then replaces the shell with qar, so the limit holds for qar's own
        // process; 0 or less passes an empty prefix.
        return RunTool(QAR_TOOL, args, dir, stackKiB > 0 ? "ulimit -s " + std::to_string(stackKiB) + " && exec" : "");
    }
    // Absolute path of a name inside the temporary folder, built with the folder's / operator.
    std::string P(const std::string& relative) { return dir / relative; }

    // A small tree with text, a large file, nested folders and a dot folder.
    void MakeTree(const std::string& root) {
        dir.Write(root + "/readme.txt", "hello package\n");
        std::string big;
        for (int i = 0; i < 70000; ++i) big += "line " + std::to_string(i) + "\n";
        dir.Write(root + "/maps/big.map", big);
        dir.Write(root + "/maps/deep/tiny", "t");
        // The dot folder is the control case: later checks expect it in no listing and no
        // extraction.
        dir.Write(root + "/.git/config", "never stored");
    }

    TempDir dir;
};

}  // namespace

// The bool parameter chooses whether add gets -z, so one test body covers stored and compressed
// entries.
class QarToolStorageTest : public QarToolTest, public ::testing::WithParamInterface<bool> {};

// Instantiates the suite twice: false for stored entries and true for compressed ones.
INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, QarToolStorageTest, ::testing::Bool());

TEST_P(QarToolStorageTest, CreateAddListCatAndExtract) {
    MakeTree("src");
    {
        const bool compress = GetParam();
        std::string pkg = P(compress ? "z.qar" : "plain.qar");
        // The first create must succeed; the same create repeated on the now existing package must
        // fail with status 1.
        ASSERT_EQ(Run({"create", pkg}).status, 0);
        EXPECT_EQ(Run({"create", pkg}).status, 1);  // exists
        // --dir puts the added folder below game/data, so src lands at game/data/src.
        std::vector<std::string> add = {"add", pkg, "--dir", "game/data", P("src")};
        if (compress) add.push_back("-z");
        Result added = Run(add);
        ASSERT_EQ(added.status, 0) << added.err;
        // A successful add writes nothing to standard error, and no progress line either, since
        // the output is not a terminal.
        EXPECT_EQ(added.err, "");

        Result ls = Run({"ls", pkg, "game/data/src"});
        ASSERT_EQ(ls.status, 0) << ls.err;
        // Without -R only the direct children are listed, directories with a trailing '/'; the dot
        // folder is absent.
        EXPECT_EQ(ls.out, "game/data/src/maps/\ngame/data/src/readme.txt\n");
        Result tree = Run({"ls", "-R", pkg});
        // -R lists level by level: all of game/data/src's children come before the children of
        // maps, and deep's contents come last.
        EXPECT_EQ(tree.out,
                  "game/\ngame/data/\ngame/data/src/\ngame/data/src/maps/\ngame/data/src/readme.txt\n"
                  "game/data/src/maps/deep/\ngame/data/src/maps/big.map\ngame/data/src/maps/deep/tiny\n");

        // Backslash separators are accepted for the directory argument, just like '/'.
        Result longForm = Run({"ls", "-l", pkg, "game\\data\\src\\maps"});
        ASSERT_EQ(longForm.status, 0);
        // The package is opened with the library itself to get the flags, stored size and name key
        // that the -l line must show.
        CQar qar;
        ASSERT_TRUE(qar.Open(pkg.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
        QarLink* big = qar.FindFile("game\\data\\src\\maps\\big.map");
        ASSERT_NE(big, nullptr);
        char line[200];
        // The expected -l line: "-z-" or "---" for compression, flags as 8 hex digits, stored and
        // original size right-aligned in 10 columns, the key as 16 hex digits, then the path with
        // '/' separators.
        snprintf(line, sizeof line, "-%c-  0x%08X  %10u  %10u  0x%016llX  game/data/src/maps/big.map\n",
                 compress ? 'z' : '-', big->info->flags, big->location->storedSize,
                 static_cast<unsigned>(dir.Read("src/maps/big.map").size()),
                 static_cast<unsigned long long>(big->location->nameKey));
        EXPECT_NE(longForm.out.find(line), std::string::npos) << longForm.out << line;
        // Directory lines start with "d--" and carry flags 0x00000001.
        EXPECT_NE(longForm.out.find("d--  0x00000001"), std::string::npos);
        qar.Close();

        Result cat = Run({"cat", pkg, "game/data/src/maps/big.map"});
        ASSERT_EQ(cat.status, 0) << cat.err;
        // cat writes the entry's original bytes to standard output, and for a compressed entry
        // those are the bytes after decompression.
        EXPECT_EQ(cat.out, dir.Read("src/maps/big.map"));

        std::string out = P(compress ? "out-z" : "out-plain");
        // Extracting without entry names writes every entry below -C, recreating the package paths
        // as folders.
        Result extracted = Run({"extract", pkg, "-C", out});
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(dir.Read((compress ? "out-z" : "out-plain") + std::string("/game/data/src/maps/big.map")),
                  dir.Read("src/maps/big.map"));
        EXPECT_EQ(dir.Read((compress ? "out-z" : "out-plain") + std::string("/game/data/src/maps/deep/tiny")), "t");
        // The dot folder was never stored, so extraction cannot produce it.
        EXPECT_FALSE(dir.Exists((compress ? "out-z" : "out-plain") + std::string("/game/data/src/.git")));

        // One entry, keeping its package path.
        ASSERT_EQ(Run({"extract", pkg, "game/data/src/readme.txt", "-C", P("one")}).status, 0);
        // A single extracted entry keeps its full package path below the destination, not just its
        // file name.
        EXPECT_EQ(dir.Read("one/game/data/src/readme.txt"), "hello package\n");
        // check must pass after every step above, including the reads made directly through the
        // library.
        ASSERT_EQ(Run({"check", pkg}).status, 0);
    }
}

// Two sources both hold d/two.txt with different contents; the first is stored and the second
// compressed.
TEST_F(QarToolTest, MergeRemoveTagCatalogueAndKeys) {
    dir.Write("a/one.txt", "one");
    dir.Write("a/two.txt", "two");
    dir.Write("b/two.txt", "TWO");
    dir.Write("b/three.txt", "three");
    std::string first = P("first.qar"), second = P("second.qar"), merged = P("merged.qar");
    ASSERT_EQ(Run({"add", first, "--dir", "d", P("a/one.txt"), P("a/two.txt")}).status, 0);  // created on the fly
    ASSERT_EQ(Run({"add", second, "--dir", "d", "-z", P("b/two.txt"), P("b/three.txt")}).status, 0);
    // Merge writes a new package from the sources in order; for the shared path, the content of
    // the later source wins, as the cat below shows.
    ASSERT_EQ(Run({"merge", merged, first, second}).status, 0);
    EXPECT_EQ(Run({"cat", merged, "d/two.txt"}).out, "TWO");
    // Backslash paths find the same entry as '/' paths.
    EXPECT_EQ(Run({"cat", merged, "d\\one.txt"}).out, "one");
    EXPECT_EQ(Run({"ls", merged, "d"}).out, "d/one.txt\nd/three.txt\nd/two.txt\n");

    // "/" asks for a catalogue of the whole package, written as a key catalogue file.
    ASSERT_EQ(Run({"catalogue", merged, "/", P("all.hash")}).status, 0);
    std::vector<FileKey> keys;
    // The keys come back in the order ls lists the names (one, three, two), each equal to the
    // library's key for the backslash form.
    ASSERT_TRUE(ReadKeyCatalogueFile(P("all.hash").c_str(), keys));
    // This package object is only used to compute name keys; it opens nothing.
    CQar names;
    EXPECT_EQ(keys, (std::vector<FileKey>{names.GetNameKey("d\\one.txt"), names.GetNameKey("d\\three.txt"),
                                          names.GetNameKey("d\\two.txt")}));

    // key needs no package: it prints the key and the text of each argument, one line each.
    Result key = Run({"key", "abc", "d/one.txt"});
    ASSERT_EQ(key.status, 0);
    char expected[64];
    snprintf(expected, sizeof expected, "0x%016llX  d/one.txt\n", static_cast<unsigned long long>(keys[0]));
    // keys[0] is the key of d\one.txt, so the second line proves that the '/' form hashes like the
    // '\' form.
    EXPECT_EQ(key.out, std::string("0x05DBC1A505E90855  abc\n") + expected);

    // rm of a file leaves the other entries of its directory.
    ASSERT_EQ(Run({"rm", merged, "d/one.txt"}).status, 0);
    EXPECT_EQ(Run({"ls", merged, "d"}).out, "d/three.txt\nd/two.txt\n");
    ASSERT_EQ(Run({"mkdir", merged, "new/inner"}).status, 0);
    EXPECT_EQ(Run({"ls", merged, "new"}).out, "new/inner/\n");
    // mkdir of an existing directory fails with status 1.
    EXPECT_EQ(Run({"mkdir", merged, "new/inner"}).status, 1);
    // rm of a directory that still has a subdirectory removes it whole, leaving only d/ at the
    // root.
    ASSERT_EQ(Run({"rm", merged, "new"}).status, 0);
    EXPECT_EQ(Run({"ls", merged}).out, "d/\n");

    // A package made by merge starts with tag 0.
    EXPECT_EQ(Run({"tag", merged}).out, "0\n");
    ASSERT_EQ(Run({"tag", merged, "188"}).status, 0);
    EXPECT_EQ(Run({"tag", merged}).out, "188\n");
    Result info = Run({"info", merged});
    ASSERT_EQ(info.status, 0);
    // info lines are padded to a fixed column, so the whole padded text is matched.
    EXPECT_NE(info.out.find("tag             188\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("header in use   copy 1"), std::string::npos) << info.out;
    ASSERT_EQ(Run({"check", merged}).status, 0);
}

// Runtime failures exit with 1 and name the package, then the entry, then the reason; usage errors
// exit with 2.
TEST_F(QarToolTest, ErrorsNameThePackageTheEntryAndTheReason) {
    std::string pkg = P("p.qar");
    dir.Write("f.txt", "f");
    ASSERT_EQ(Run({"add", pkg, P("f.txt")}).status, 0);
    // Each case gives the arguments, the expected exit status and a text that must appear in
    // standard error.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // expected part of standard error
    } cases[] = {
        {{"cat", pkg, "missing.txt"}, 1, "qar: " + pkg + ": missing.txt: no such file\n"},
        {{"ls", pkg, "nope"}, 1, "qar: " + pkg + ": nope: no such file or directory\n"},
        {{"rm", pkg, "nope"}, 1, "qar: " + pkg + ": nope: no such file or directory\n"},
        {{"add", pkg, P("absent.txt")}, 1, "qar: " + pkg + ": " + P("absent.txt") + ": not found or cannot be opened\n"},
        {{"ls", P("absent.qar")}, 1, "qar: " + P("absent.qar") + ": cannot open:"},
        {{"ls", P("f.txt")}, 1, "not a package"},
        {{"extract", pkg, "nope", "-C", P("x")}, 1, "nope: no such file or directory"},
        {{}, 2, "usage: qar COMMAND"},  // no command at all
        {{"frobnicate"}, 2, "unknown command"},
        {{"ls"}, 2, "qar ls: missing arguments\nusage: qar ls PKG [DIR] [-l] [-R]\n"},
        {{"ls", "-x", pkg}, 2, "unknown option -x"},
        {{"cat", pkg}, 2, "missing arguments"},
        {{"cat", pkg, "a", "b"}, 2, "too many arguments"},
        {{"create", pkg + "2", "--size", "lots"}, 2, "--size"},
        {{"extract", pkg, "-C"}, 2, "needs a value"},
        {{"tag", pkg, "-1"}, 2, "tag"},
        {{"add", pkg, "--bogus", "x"}, 2, "unknown option --bogus"},
    };
    // Each case is a separate run against the same package, and standard error is matched as a
    // substring, not in full.
    for (const Case& c : cases) {
        Result r = Run(c.args);
        // On failure the command name is printed, or nothing when the case has no arguments at
        // all.
        EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]) << ": " << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(QarToolTest, VersionIsTheEngines) {
    Result r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    // The version output is the engine's version text after "qar ", with nothing else on the line.
    EXPECT_EQ(r.out, std::string("qar ") + ENGINE_VERSION_TEXT + "\n");
}

TEST_F(QarToolTest, EverySubcommandHasHelp) {
    // One shell runs them all: "<command> <status>" after each usage text.
    std::string script;
    for (const char* command :
         {"create", "ls", "add", "cat", "rm", "extract", "mkdir", "merge", "catalogue", "key", "info", "check", "tag"}) {
        // Each subcommand gets -h, then a marker line carries its exit status, so one shell start
        // covers all thirteen.
        script += ShellQuote(QAR_TOOL) + " " + command + " -h; echo \"== " + command + " $?\"; ";
    }
    // The top-level -h text is thrown away; only its exit status is checked.
    script += ShellQuote(QAR_TOOL) + " -h >/dev/null; echo \"== all $?\"";
    // Standard output and error both go to .out in the temporary folder, so usage text is found
    // whichever stream it goes to.
    std::string command = "sh -c " + ShellQuote(script) + " >" + ShellQuote(dir / ".out") + " 2>&1";
    // The shell's status is that of its last echo, so 0 only shows that the script ran; the real
    // statuses are in the markers.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string out = dir.Read(".out");
    for (const char* name :
         {"create", "ls", "add", "cat", "rm", "extract", "mkdir", "merge", "catalogue", "key", "info", "check", "tag"}) {
        EXPECT_NE(out.find(std::string("usage: qar ") + name), std::string::npos) << name;
        // Every -h must exit with 0 as well as print that subcommand's usage line.
        EXPECT_NE(out.find(std::string("== ") + name + " 0\n"), std::string::npos) << out;
    }
    EXPECT_NE(out.find("== all 0\n"), std::string::npos) << out;
}

TEST_F(QarToolTest, ExtractRefusesNamesThatLeaveTheDestination) {
    std::string pkg = P("evil.qar");
    {
        // Scoped, so the package object is gone before its file is read back and rewritten.
        CQar qar;
        ASSERT_TRUE(qar.Create(pkg.c_str(), 1, true));
        // "UPUP" has the same length as ".." plus two NUL bytes, so the rename below changes no
        // sizes or offsets in the package.
        qar.WriteFile("UPUP\\x.txt", "x", 1, false, false);
        qar.WriteFile("safe.txt", "safe", 4, false, false);
    }
    // Rename the directory record to ".." in the file.
    std::string bytes = FileBytes(pkg);
    size_t found = 0;
    // Every "UPUP" followed by a NUL is replaced, and found counts the replacements.
    for (size_t at = bytes.find(std::string("UPUP") + '\0'); at != std::string::npos;
         at = bytes.find(std::string("UPUP") + '\0', at + 1), ++found) {
        bytes.replace(at, 4, std::string("..\0\0", 4));
    }
    ASSERT_GT(found, 0u);
    // The package is overwritten in place with the patched bytes.
    std::ofstream(pkg, std::ios::binary | std::ios::trunc) << bytes;

    Result r = Run({"extract", pkg, "-C", P("dest")});
    // Extraction fails with 1 because of the refused name, yet still writes the entries it
    // accepts.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("name refused"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read("dest/safe.txt"), "safe");
    // x.txt would land in the temporary folder, the parent of dest, had ".." been followed.
    EXPECT_FALSE(dir.Exists("x.txt"));
}

TEST_F(QarToolTest, CheckReportsDamage) {
    std::string pkg = P("p.qar");
    // Two files are added with -z; check then counts the root and src as its two directories.
    dir.Write("src/a.txt", std::string(5000, 'a'));
    dir.Write("src/b.txt", std::string(300, 'b'));
    ASSERT_EQ(Run({"add", "-z", pkg, P("src")}).status, 0);
    Result good = Run({"check", pkg});
    ASSERT_EQ(good.status, 0) << good.out;
    EXPECT_NE(good.out.find(": ok, 2 directories, 2 files"), std::string::npos) << good.out;

    CQar qar;
    ASSERT_TRUE(qar.Open(pkg.c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE));
    // The locations are copied because the package is closed before they are used.
    QarLocation a = *qar.FindFile("src\\a.txt")->location;
    QarLocation b = *qar.FindFile("src\\b.txt")->location;
    // The header gives the raw offsets: the data blocks start after the header area, and the
    // record table sits at recordTableOffset.
    uint64_t table = qar.GetHeader()->recordTableOffset;
    uint32_t headerArea = qar.GetHeader()->headerAreaSize, blockSize = qar.GetHeader()->blockSize;
    qar.Close();
    std::string bytes = FileBytes(pkg);
    // a.txt: a chunk length far past its entry. b.txt: moved onto a.txt's blocks.
    WriteU32(reinterpret_cast<uint8_t*>(&bytes[headerArea + blockSize * a.startBlock]), 0x7FFFFFF0);
    // Walks four 16-byte location entries, with the start block at byte 0 and the name key at byte
    // 8.
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t* location = reinterpret_cast<uint8_t*>(&bytes[table + 16 * i]);
        // The entry with b.txt's key gets a.txt's start block, so both files claim the same
        // blocks.
        if (ReadU64(location + 8) == b.nameKey) WriteU32(location, a.startBlock);
    }
    std::ofstream(pkg, std::ios::binary | std::ios::trunc) << bytes;

    Result bad = Run({"check", pkg});
    EXPECT_EQ(bad.status, 1);
    // One run must report both faults and then the summary line.
    EXPECT_NE(bad.out.find("src/a.txt: bad chunk length"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("share block"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("problems found"), std::string::npos) << bad.out;

    // 200 bytes of 'j' form no valid package; check must still exit with 1 and say it is marked
    // dirty.
    std::ofstream(P("junk.qar"), std::ios::binary) << std::string(200, 'j');
    Result junk = Run({"check", P("junk.qar")});
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.out.find("marked dirty"), std::string::npos) << junk.out;
}

TEST_F(QarToolTest, DeepTreesAreListedCheckedAndMergedWithoutRecursion) {
    // Deeper than a walk that recurses per directory survives on the small
    // stack every command gets here.
    constexpr uint32_t kDepth = 3000;
    constexpr int kStackKiB = 256;
    std::string deep = P("deep.qar"), merged = P("merged.qar");
    // The chain is expected to hold kDepth nested directories named "d" with f.txt at the bottom,
    // whose content is "deep".
    ASSERT_TRUE(rawqar::WriteChain(deep, kDepth));
    std::string file;
    // The full path of the file: kDepth times "d/", then f.txt.
    for (uint32_t k = 0; k < kDepth; ++k) file += "d/";
    file += "f.txt";

    Result ls = Run({"ls", "-R", deep}, kStackKiB);
    ASSERT_EQ(ls.status, 0) << ls.err;
    // One line for each of the kDepth directories and one for the file.
    EXPECT_EQ(std::count(ls.out.begin(), ls.out.end(), '\n'), kDepth + 1);
    // The last line is the file at full depth.
    EXPECT_EQ(ls.out.substr(ls.out.size() - file.size() - 1), file + "\n");

    // kDepth + 1 directories: the root plus the kDepth nested ones.
    const std::string ok = ": ok, " + std::to_string(kDepth + 1) + " directories, 1 files\n";
    Result check = Run({"check", deep}, kStackKiB);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find(ok), std::string::npos) << check.out;

    // Merge is run with the same small stack, and the copy is checked again with it.
    Result merge = Run({"merge", merged, deep}, kStackKiB);
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(Run({"cat", merged, file}, kStackKiB).out, "deep");
    Result again = Run({"check", merged}, kStackKiB);
    EXPECT_NE(again.out.find(ok), std::string::npos) << again.out;
}

TEST_F(QarToolTest, AbsurdRecordCountsAreReportedNotFatal) {
    // A sparse file whose header claims 2^32 - 1 records.
    std::string pkg = P("claims.qar");
    // Writes a package whose header claims 0xFFFFFFFF records while the file stays sparse.
    ASSERT_TRUE(rawqar::WriteClaimedCounts(pkg, 0xFFFFFFFFu, 0));
    struct Case {
        std::vector<std::string> args;
        const char* says;  // in standard output or error
    } cases[] = {
        {{"info", pkg}, "cannot open: not a package"},
        {{"ls", pkg}, "cannot open: not a package"},
        {{"check", pkg}, "is a hole of the file"},
    };
    // Each command must end with status 1 and its phrase; output and error are searched together,
    // since check reports on standard output.
    for (const Case& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.args[0] << ": " << r.out << r.err;
    }
}

TEST_F(QarToolTest, NamesReachTheTerminalEscaped) {
    // A directory whose name holds an escape sequence, a file whose name holds
    // a newline, and a key that does not match, so check names the file.
    std::string pkg = P("names.qar");
    ASSERT_TRUE(rawqar::Write(pkg, {{1, 1, 0, "Root", QAR_DIRECTORY, 0},
                                    {2, 1, 0, "bad\x1B[31m", QAR_DIRECTORY, 0},
                                    {0, 3, 1, "line\nbreak", QAR_FILE, 0}},
                              1, "abc"));
    // Control bytes are shown as "\x" plus two uppercase hex digits: ESC as \x1B, the newline as
    // \x0A.
    const std::string dirShown = "bad\\x1B[31m", fileShown = "bad\\x1B[31m/line\\x0Abreak";
    Result ls = Run({"ls", "-R", pkg});
    EXPECT_EQ(ls.out, dirShown + "/\n" + fileShown + "\n");
    Result check = Run({"check", pkg});
    EXPECT_EQ(check.status, 1);
    // check names the file in its escaped form and shows the stored key as 16 hex digits.
    EXPECT_NE(check.out.find(fileShown + ": key 0x0000000000000001 on disk"), std::string::npos) << check.out;
    Result extract = Run({"extract", pkg, "-C", P("out")});
    EXPECT_EQ(extract.status, 1);
    // The path on disk with '/' separators, the name escaped.
    EXPECT_NE(extract.err.find(P("out") + "/" + dirShown + ": name refused"), std::string::npos) << extract.err;
    // None of the three outputs may hold a raw ESC byte or the raw newline of the file name.
    for (const std::string& text : {ls.out, check.out, extract.err}) {
        EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;
        EXPECT_EQ(text.find("line\n"), std::string::npos) << text;
    }
    // A name that has no GBK form is refused as such, not as missing.
    dir.Write("src/\xF0\x9F\x98\x80.txt", "smile");
    Result add = Run({"add", pkg, P("src/\xF0\x9F\x98\x80.txt")});
    // The add fails with status 1 and gives the encoding reason, not "not found".
    EXPECT_EQ(add.status, 1);
    EXPECT_NE(add.err.find("the name has no GBK form and cannot be stored in a package"), std::string::npos) << add.err;
}

TEST_F(QarToolTest, CheckReportsNamesExtractionRefuses) {
    // One empty directory below the root per package, named as the case says.
    struct Case {
        std::string name;
        const char* says;
    } cases[] = {
        {"", "has an empty name"},
        {".", "name refused by extraction (a dot name)"},
        {"..", "name refused by extraction (a dot name)"},
        {"up\\..", "name refused by extraction (a path separator)"},
        {"a/b", "name refused by extraction (a path separator)"},
        {"c:", "name refused by extraction (a drive colon)"},
        {"bell\x07", "name refused by extraction (a control character)"},
        {"del\x7F", "name refused by extraction (a control character)"},
        {std::string("ab\0cd", 5), "name refused by extraction (a NUL inside the name)"},
    };
    for (const Case& c : cases) {
        std::string pkg = P("name.qar");
        // A root with one child directory named as the case says.
        ASSERT_TRUE(rawqar::Write(pkg, {{1, 1, 0, "Root", QAR_DIRECTORY, 0}, {0, 0, 0, c.name, QAR_DIRECTORY, 0}}));
        // For the NUL case, the five bytes "ab" plus three NULs left by the writer are replaced
        // with the full name, so the NUL sits inside it.
        if (c.name.find('\0') != std::string::npos) {
            // The writer stops a name at its NUL; the bytes after it go in here.
            std::string bytes = FileBytes(pkg);
            size_t at = bytes.find(std::string("ab\0\0\0", 5));
            ASSERT_NE(at, std::string::npos);
            bytes.replace(at, 5, c.name);
            std::ofstream(pkg, std::ios::binary | std::ios::trunc) << bytes;
        }
        Result check = Run({"check", pkg});
        // PrintToString shows control bytes and the NUL readably in failure messages.
        EXPECT_EQ(check.status, 1) << ::testing::PrintToString(c.name) << check.out;
        EXPECT_NE(check.out.find(c.says), std::string::npos) << ::testing::PrintToString(c.name) << check.out;
    }
    // 0x5C as the trail byte of a GBK character is part of the name.
    std::string pkg = P("gbk.qar");
    // 0x81 is a GBK lead byte, so the 0x5C after it is a trail byte and not a '\' separator; check
    // must pass with status 0.
    ASSERT_TRUE(rawqar::Write(pkg, {{1, 1, 0, "Root", QAR_DIRECTORY, 0}, {0, 0, 0, "\x81\x5C", QAR_DIRECTORY, 0}}));
    Result check = Run({"check", pkg});
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST_F(QarToolTest, CheckReportsDuplicateNamesInADirectory) {
    // Sorted or not, directory or file, exact or differing in ASCII case only.
    struct Case {
        // The children of the root, each with its name and its directory or file flag.
        std::vector<std::pair<std::string, uint32_t>> children;
        const char* says;
    } cases[] = {
        {{{"same", QAR_DIRECTORY}, {"same", QAR_DIRECTORY}}, "same: the name appears twice in its directory"},
        {{{"same", QAR_DIRECTORY}, {"other", QAR_DIRECTORY}, {"same", QAR_DIRECTORY}},
         "same: the name appears twice in its directory"},
        {{{"both", QAR_DIRECTORY}, {"both", QAR_FILE}}, "both: the name appears twice in its directory"},
        {{{"Case", QAR_DIRECTORY}, {"case", QAR_DIRECTORY}}, "case: the name differs from Case only in case"},
    };
    for (const Case& c : cases) {
        std::string pkg = P("dup.qar");
        // The root record's second field gets the number of children.
        std::vector<rawqar::Record> records{{1, uint32_t(c.children.size()), 0, "Root", QAR_DIRECTORY, 0}};
        for (const auto& [name, flags] : c.children) {
            // Files get the key computed from their name, and directories get 0.
            const FileKey key = flags == QAR_FILE ? ComputeNameKey(name.c_str()) : 0;
            records.push_back({0, flags == QAR_FILE ? 1u : 0u, key, name, flags, 0});
        }
        ASSERT_TRUE(rawqar::Write(pkg, records, 1, "x"));
        Result check = Run({"check", pkg});
        // A duplicate must fail check with 1 and be reported in the case's words.
        EXPECT_EQ(check.status, 1) << c.says << check.out;
        EXPECT_NE(check.out.find(c.says), std::string::npos) << check.out;
    }
}
