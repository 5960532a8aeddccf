// qar: the command-line tool for .qar packages and key catalogues.
//
// Paths on the command line are UTF-8, as the shell gives them; the engine
// works in GBK, so every path is converted on the way in and every package
// name on the way out. Paths inside a package are accepted with '/' or '\'.
// Exit status: 0 success, 1 failure, 2 usage error.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "package/Qar.h"
#include "package/QarChunks.h"
#include "package/QarEntryName.h"
#include "package/QarPath.h"
#include "package/QarTransfer.h"
#include "platform/codepage/CodePage.h"
#include "platform/win/File.h"
#include "platform/win/Link.h"
#include "tools/cli/CommandLine.h"
#include "tools/qar/Check.h"
#include "tools/qar/PackageMount.h"
#include "tools/qar/Terminal.h"

namespace {

using cli::kExitFailure;

// ---------------------------------------------------------------------------
// Command table and argument parsing

struct Args {
    // Non-option arguments in the order given.
    std::vector<std::string> positional;
    // Every occurrence is kept. Value returns the last one, so "--size 1 --size 2" means 2.
    std::vector<std::pair<std::string, std::string>> values;  // option, value
    // One character per occurrence: "-lR" appends 'l' then 'R'.
    std::string booleans;                                     // short flags given
    std::vector<std::string> longFlags;                       // long flags given ("--png")
    bool Has(char flag) const { return booleans.find(flag) != std::string::npos; }
    bool Has(const std::string& flag) const {
        return std::find(longFlags.begin(), longFlags.end(), flag) != longFlags.end();
    }
    const std::string* Value(const char* option) const {
        const std::string* found = nullptr;
        for (const auto& [name, value] : values) {
            if (name == option) found = &value;
        }
        return found;
    }
};

// Adds this tool's parsing rules to the shared command description: which short flags, value
// options and long flags a command accepts, and how many positional arguments it takes.
struct Command : cli::sCommand_t {
    const char* booleans;                   // short flags without a value
    std::vector<const char*> valueOptions;  // options taking a value ("--size", "-C")
    size_t minArgs;
    size_t maxArgs;  // SIZE_MAX: any number
    int (*run)(const Args&);
    std::vector<const char*> longFlags = {};  // long options without a value
};

// Declared ahead of its definition, because the table at the end of the file names the Run
// functions that follow, while FindCommand and Cli need the table earlier.
const std::vector<Command>& Commands();

const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// qar takes "help" for the overview too, and "-h COMMAND" for a command's help.
const cli::CCommandLine& Cli() {
    // Built once on first use. The command table is passed as a range of its shared base parts.
    static const cli::CCommandLine line("qar", {Commands().begin(), Commands().end()},
                                        {.overviewNote = "\nPaths inside a package may use '/' or '\\'.\n",
                                         .helpWord = true,
                                         .helpNamesCommand = true});
    return line;
}

// Parses argv[first..] for a command. Returns -1 when the command is to run,
// otherwise the exit status (help shown, or a usage error).
int ParseArgs(const Command& command, int argc, char** argv, int first, Args& args) {
    // After "--", every argument is positional, so a package path that starts with '-' can still
    // be given.
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and any argument not starting with '-' are positional.
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            args.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            cli::CCommandLine::PrintHelp(command);
            return 0;
        }
        // Options with a value: "--size N", "--size=N", "-C DIR", "-CDIR".
        bool matched = false;
        for (const char* option : command.valueOptions) {
            std::string name = option;
            // An option name longer than two characters counts as long ("--size") and takes
            // "=value". A short one ("-C") takes its value attached directly.
            bool isLong = name.size() > 2;
            if (arg == name) {
                if (i + 1 >= argc) return Cli().Usage(command, "option " + name + " needs a value");
                // The next argument is taken as the value even when it starts with '-'.
                args.values.emplace_back(name, argv[++i]);
                matched = true;
            } else if (isLong && arg.compare(0, name.size() + 1, name + "=") == 0) {
                args.values.emplace_back(name, arg.substr(name.size() + 1));
                matched = true;
            } else if (!isLong && arg.compare(0, name.size(), name) == 0) {
                args.values.emplace_back(name, arg.substr(name.size()));
                matched = true;
            }
            if (matched) break;
        }
        if (matched) continue;
        // Long flags are compared whole, so "--png=1" is not "--png" and falls through to the
        // unknown-option report.
        if (std::find(command.longFlags.begin(), command.longFlags.end(), arg) != command.longFlags.end()) {
            args.longFlags.push_back(arg);
            continue;
        }
        if (arg[1] == '-') return Cli().Usage(command, "unknown option " + arg);
        // A cluster such as "-lR" is split into single flags. An unknown letter rejects the whole
        // argument and is named in the message.
        for (size_t k = 1; k < arg.size(); ++k) {
            if (!std::strchr(command.booleans, arg[k])) {
                return Cli().Usage(command, std::string("unknown option -") + arg[k]);
            }
            args.booleans.push_back(arg[k]);
        }
    }
    // Counts are checked only after every argument is seen, so options may come before, between or
    // after positional arguments.
    if (args.positional.size() < command.minArgs) return Cli().Usage(command, "missing arguments");
    if (args.positional.size() > command.maxArgs) return Cli().Usage(command, "too many arguments");
    return -1;
}

// ---------------------------------------------------------------------------
// Paths, messages and progress

// A path on disk as the engine takes it (GBK).
std::string DiskPath(const std::string& utf8) { return platform::Utf8ToGbk(utf8); }

// A path inside a package: GBK, '\' separators, no leading or trailing one.
std::string PackagePath(const std::string& utf8) {
    // The text is converted to GBK first and then has its '/' separators turned into '\'.
    std::string path = qar::Backslashed(platform::Utf8ToGbk(utf8).c_str());
    size_t begin = path.find_first_not_of('\\');  // a trail byte never comes first
    // A path made only of separators names the root, which is the empty path.
    if (begin == std::string::npos) return std::string();
    // Example: "/a/b/" becomes "a\b".
    return std::string(qar::WithoutTrailingSeparators(std::string_view(path).substr(begin)));
}

// A package path or name for the terminal: UTF-8 with '/' separators, control
// bytes escaped.
std::string Shown(const std::string& gbk) { return ShownPath(gbk); }

// Maps the engine's error codes to text. Any code not listed reads "failed".
const char* ErrorText(int code) {
    switch (code) {
    case QAR_ERROR_CREATE: return "the file cannot be created or resized";
    case QAR_ERROR_ARGUMENT: return "invalid argument (empty name, name over 32 bytes, or size)";
    case QAR_ERROR_NOT_OPEN: return "the package is not open for this";
    case QAR_ERROR_EXISTS: return "already exists";
    case QAR_ERROR_NOT_FOUND: return "not found or cannot be opened";
    case QAR_ERROR_FIRST_COMMIT: return "the new package could not be written";
    case QAR_ERROR_HANDLE: return "the file cannot be opened";
    case QAR_ERROR_NOT_PACKAGE: return "not a package, or a damaged one";
    case QAR_ERROR_DIR_EXISTS: return "the directory already exists";
    case QAR_ERROR_DIR_NOT_FOUND: return "directory not found";
    case QAR_ERROR_BAD_PATH: return "bad path";
    case QAR_ERROR_BUSY: return "the package is busy";
    default: return "failed";
    }
}

// "qar: PKG: ENTRY: reason" (the entry part left out when empty). Package and
// entry are shown as given (UTF-8) with control bytes escaped; paths that
// come from the engine are passed through Shown first.
int Fail(const std::string& package, const std::string& entry, const std::string& reason) {
    // The package and entry are escaped here, so a control byte in either never reaches the
    // terminal as it is.
    const std::string what = entry.empty() ? Printable(package) : Printable(package) + ": " + Printable(entry);
    return Cli().Fail(what, reason);
}

// EntryFailed has no text of its own and falls through to the package's last error, as does any
// value not listed.
const char* SkipText(eQarSkip reason, CQarInterface& qar) {
    switch (reason) {
    case eQarSkip::UnsafeName: return "name refused (it cannot be a file name on disk)";
    case eQarSkip::SymbolicLink: return "a symbolic link is in the way; not followed";
    case eQarSkip::FolderFailed: return "the folder cannot be created";
    case eQarSkip::SourceLinkLoop: return "linked folder not followed";
    case eQarSkip::EntryDamaged: return "damaged data (bad chunk or size)";
    case eQarSkip::WriteFailed: return "the file cannot be written";
    case eQarSkip::EntryFailed: break;
    }
    return ErrorText(qar.GetLastError());
}

// One progress line on standard error, only when it is a terminal.
struct Progress {
    // The state is static, so Step can be passed as a plain function pointer to the import, merge
    // and extract routines.
    static inline bool enabled = false;
    static inline bool shown = false;
    static inline uint64_t count = 0;
    static void Start() {
        // Output is enabled only when standard error is a terminal; the count goes up either way.
        enabled = isatty(fileno(stderr)) != 0;
        shown = false;
        count = 0;
    }
    static void Step(const char* path) {
        ++count;
        if (!enabled) return;
        // "\r" returns to column 0 and ESC [K clears the rest of the line, so each step overwrites
        // the last one.
        fprintf(stderr, "\r\033[K%" PRIu64 "  %s", count, ShownPath(path ? path : "").c_str());
        fflush(stderr);
        shown = true;
    }
    static void Clear() {
        // Callers clear the progress line before every message, so an error does not land after a
        // half-written progress line.
        if (shown) fprintf(stderr, "\r\033[K");
        shown = false;
    }
};

bool OpenPackage(CQar& qar, const std::string& package, uint32_t flags) {
    // The package is opened at 0 with the given flags; on failure the engine's last error is
    // reported.
    if (qar.Open(DiskPath(package).c_str(), 0, flags)) return true;
    Fail(package, "", std::string("cannot open: ") + ErrorText(qar.GetLastError()));
    return false;
}

// Opens a package for writing, creating it when it does not exist yet.
bool OpenOrCreate(CQar& qar, const std::string& package) {
    std::string path = DiskPath(package);
    if (!platform::FileExists(path.c_str())) {
        // A missing package is created with a first data area of 0x10000 bytes, the same default
        // as the create command.
        if (qar.Create(path.c_str(), 0x10000, true)) return true;
        Fail(package, "", std::string("cannot create: ") + ErrorText(qar.GetLastError()));
        return false;
    }
    return OpenPackage(qar, package, QAR_OPEN_WRITE);
}

bool CommitPackage(CQar& qar, const std::string& package, bool changed) {
    // When nothing changed, a failed Commit is not reported. A Commit that succeeds is fine either
    // way.
    if (qar.Commit() || !changed) return true;
    Fail(package, "", std::string("cannot write the package tables: ") + ErrorText(qar.GetLastError()));
    return false;
}

bool ParseNumber(const std::string& text, uint64_t& value) {
    // A leading '-' is refused because strtoull would accept it and negate the value into a huge
    // number.
    if (text.empty() || text[0] == '-') return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts "0x" hexadecimal and leading-zero octal, so "010" is 8.
    unsigned long long parsed = strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str()) return false;
    uint64_t scale = 1;
    // One suffix letter scales by 1024, 1024² or 1024³, so "64K" gives 65536.
    if (*end == 'k' || *end == 'K') scale = 1ull << 10, ++end;
    else if (*end == 'm' || *end == 'M') scale = 1ull << 20, ++end;
    else if (*end == 'g' || *end == 'G') scale = 1ull << 30, ++end;
    // Any text after the suffix fails. The overflow test keeps parsed * scale within 64 bits, so
    // "17179869184G" fails.
    if (*end != '\0' || parsed > UINT64_MAX / scale) return false;
    value = parsed * scale;
    return true;
}

// ---------------------------------------------------------------------------
// Commands

int RunCreate(const Args& args) {
    const std::string& package = args.positional[0];
    uint64_t size = 0x10000;
    if (const std::string* text = args.Value("--size")) {
        // Zero is refused as well as anything above 0xFFFFFF80. "create" is always in the table,
        // so FindCommand finds it here.
        if (!ParseNumber(*text, size) || size == 0 || size > 0xFFFFFF80ull) {
            return Cli().Usage(*FindCommand("create"), "--size wants a byte count from 1 to 4294967168");
        }
    }
    CQar qar;
    if (!qar.Create(DiskPath(package).c_str(), size, true)) {
        return Fail(package, "", std::string("cannot create: ") + ErrorText(qar.GetLastError()));
    }
    // The empty package is closed at once; nothing else is written.
    qar.Close();
    return 0;
}

// Lists a directory; with 'recursive' every directory below it too, depth
// first with an explicit stack (a package's tree can be as deep as it has
// directories). 'prefix' is the shown path of the directory with its '/'; the
// shown path grows and shrinks with the walk.
void ListDirectory(const QarDirectory* directory, const std::string& prefix, bool longForm, bool recursive) {
    // A copy of the prefix that the recursive walk extends and cuts back.
    std::string shownPrefix = prefix;
    auto line = [&](const QarLink* link, const std::string& name, bool isDir) {
        std::string shown = shownPrefix + Shown(name) + (isDir ? "/" : "");
        if (!longForm) {
            printf("%s\n", shown.c_str());
            return;
        }
        // A directory record may have no link, in which case its flags show as 0.
        uint32_t flags = link && link->info ? link->info->flags : 0;
        if (isDir) {
            printf("d--  0x%08X  %10s  %10s  %18s  %s\n", flags, "-", "-", "-", shown.c_str());
            return;
        }
        const QarLocation* location = link->location;
        char unpacked[16] = "-";
        // The unpacked column shows a compressed file's recorded size when it is nonzero and a
        // stored file's stored size. A compressed file with no recorded size shows '-'.
        if ((flags & QAR_COMPRESSED) && link->info->unpackedSize) snprintf(unpacked, sizeof unpacked, "%u", link->info->unpackedSize);
        else if (!(flags & QAR_COMPRESSED)) snprintf(unpacked, sizeof unpacked, "%u", location->storedSize);
        // The two letters mark compressed ('z') and unpack on install ('u'), taken from the same
        // flags as the hex column.
        printf("-%c%c  0x%08X  %10u  %10s  0x%016llX  %s\n", (flags & QAR_COMPRESSED) ? 'z' : '-',
               (flags & QAR_UNPACK_ON_INSTALL) ? 'u' : '-', flags, location->storedSize, unpacked,
               static_cast<unsigned long long>(location->nameKey), shown.c_str());
    };
    auto list = [&](const QarDirectory* here) {
        for (const auto& [name, sub] : here->directories) line(sub->link, name, true);
        for (const auto& [name, link] : here->files) line(link, name, false);
    };
    list(directory);
    if (!recursive) return;
    struct Frame {
        const QarDirectory* directory;
        // The next subdirectory of this frame still to be entered.
        std::map<std::string, QarDirectory*>::const_iterator next;
        size_t prefixLength;
    };
    // The bottom frame stores the starting prefix length, so the prefix returns to it when the
    // walk goes back up.
    std::vector<Frame> stack{{directory, directory->directories.begin(), shownPrefix.size()}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        // A frame whose subdirectories are all done is popped, and the shown prefix goes back to
        // the length of the frame below.
        if (top.next == top.directory->directories.end()) {
            stack.pop_back();
            // Example: under "a/", entering "b" makes the prefix "a/b/" and pushes a frame of
            // length 4. When b is done, the frame below restores length 2.
            if (!stack.empty()) shownPrefix.resize(stack.back().prefixLength);
            continue;
        }
        const QarDirectory* sub = top.next->second;
        shownPrefix += Shown(top.next->first) + "/";
        // The iterator advances before the push, because push_back can move the vector and leave
        // 'top' dangling.
        ++top.next;
        stack.push_back({sub, sub->directories.begin(), shownPrefix.size()});
        // Each directory's entries are listed when it is entered, so a parent's files come before
        // its subdirectories' contents, all in map order.
        list(sub);
    }
}

int RunLs(const Args& args) {
    const std::string& package = args.positional[0];
    // With no path argument, the empty path names the root.
    std::string path = args.positional.size() > 1 ? PackagePath(args.positional[1]) : std::string();
    CQar qar;
    if (!OpenPackage(qar, package, QAR_OPEN_READ | QAR_OPEN_TREE)) return kExitFailure;
    // A directory is tried before a file of the same path.
    if (QarDirectory* directory = qar.FindDirectory(path.c_str())) {
        ListDirectory(directory, path.empty() ? std::string() : Shown(path) + "/", args.Has('l'), args.Has('R'));
        return 0;
    }
    // For a file, a one-entry directory is built so that the same listing code prints it, prefixed
    // with its parent's shown path.
    if (QarLink* link = path.empty() ? nullptr : qar.FindFile(path.c_str())) {
        QarDirectory single;
        // The entry is keyed by the record's own name, not by the path as typed.
        single.files[link->info->name] = link;
        size_t slash = qar::LastSeparator(path);
        ListDirectory(&single, slash == std::string::npos ? std::string() : Shown(path.substr(0, slash + 1)), args.Has('l'), false);
        return 0;
    }
    return Fail(package, args.positional[1], "no such file or directory");
}

// Absolute, lexically normal form of a path on disk, without a trailing '/',
// so that "." and "dir/" name the folder by its real name.
std::string NormalSource(const std::string& utf8) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(utf8, error);
    // If the path cannot be made absolute, it is returned as given.
    if (error) return utf8;
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Sum of the sizes of the regular files below a path (links not followed).
uint64_t SourceBytes(const std::string& utf8) {
    std::error_code error;
    uint64_t total = 0;
    std::filesystem::directory_entry entry(utf8, error);
    if (error) return 0;
    // A single regular file counts its own size; any other kind of path is walked below.
    if (entry.is_regular_file(error)) return entry.file_size(error);
    for (auto it = std::filesystem::recursive_directory_iterator(utf8, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) total += it->file_size(error);
    }
    return total;
}

int RunAdd(const Args& args) {
    const std::string& package = args.positional[0];
    std::string directory = args.Value("--dir") ? PackagePath(*args.Value("--dir")) : std::string();
    bool compress = args.Has('z');
    CQar qar;
    if (!OpenOrCreate(qar, package)) return kExitFailure;

    // Grow the data area in steps that fit what is coming, within bounds.
    uint64_t incoming = 0;
    // The estimate counts every source path before any file is added.
    for (size_t i = 1; i < args.positional.size(); ++i) incoming += SourceBytes(args.positional[i]);
    // Example: 5 MB incoming gives a grow step of 6 MB, and nothing incoming gives 1 MB. The step
    // is capped at 0x40000000, so the uint32_t cast cannot truncate it.
    qar.SetGrowSize(static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(incoming + (1u << 20), 1u << 20), 0x40000000)));

    int status = 0;
    bool changed = false;
    Progress::Start();
    // The loop also ends as soon as GetHeader returns null.
    for (size_t i = 1; i < args.positional.size() && qar.GetHeader(); ++i) {
        const std::string& given = args.positional[i];
        std::string source = NormalSource(given);
        // Package names are GBK, and so are the paths the engine opens: a name
        // without a GBK form cannot be stored (the file is there all the same).
        bool nameOk = true, pathOk = true;
        // The last component is converted separately from the whole path, so the message can say
        // whether the name itself or only the folder above it has no GBK form.
        platform::Utf8ToGbk(source.substr(source.rfind('/') + 1), &nameOk);
        std::string sourceGbk = platform::Utf8ToGbk(source, &pathOk);
        if (!nameOk || !pathOk) {
            Progress::Clear();
            // The file on disk is left as it is. Only this argument fails, and the loop goes on
            // with the next one.
            status = Fail(package, given, nameOk ? "the folder's path has no GBK form; the file cannot be read"
                                                 : "the name has no GBK form and cannot be stored in a package");
            continue;
        }
        // The last component of the GBK path becomes the entry name. A source of "/" leaves it
        // empty.
        std::string name = sourceGbk.substr(sourceGbk.rfind('/') + 1);
        if (name.empty()) {
            Progress::Clear();
            status = Fail(package, given, "cannot add the root folder");
            continue;
        }
        if (platform::DirectoryExists(sourceGbk.c_str())) {
            // The folder keeps its own name as a directory below --dir, for example "textures"
            // below "data" gives "data\textures".
            std::string target = directory.empty() ? name : directory + "\\" + name;
            // An existing directory is reused, and its entries are replaced or added to.
            if (!qar.FindDirectory(target.c_str()) && !qar.AddDirectory(target.c_str())) {
                Progress::Clear();
                status = Fail(package, given, ErrorText(qar.GetLastError()));
                continue;
            }
            bool stopped = false;
            uint32_t skipped = ImportQarTree(
                qar, target, sourceGbk, compress, false, &Progress::Step,
                [&](const std::string& path, eQarSkip reason) {
                    Progress::Clear();
                    Fail(package, Shown(path), SkipText(reason, qar));
                },
                &stopped);
            // changed is set even when every file was skipped, so the tables are committed for
            // whatever did go in.
            changed = true;
            if (skipped || stopped) status = kExitFailure;
            // A stopped import also ends the remaining paths; the commit below still runs.
            if (stopped) break;
        } else if (qar.AddFileFromDisk(directory.c_str(), sourceGbk.c_str(), compress, false)) {
            Progress::Step(sourceGbk.c_str());
            changed = true;
        } else {
            Progress::Clear();
            status = Fail(package, given, ErrorText(qar.GetLastError()));
        }
    }
    Progress::Clear();
    // The commit runs even after failures, so the entries that were added are kept.
    if (!CommitPackage(qar, package, changed)) status = kExitFailure;
    return status;
}

int RunCat(const Args& args) {
    const std::string& package = args.positional[0];
    std::string path = PackagePath(args.positional[1]);
    CQar qar;
    if (!OpenPackage(qar, package, QAR_OPEN_READ | QAR_OPEN_TREE)) return kExitFailure;
    QarLink* link = qar.FindFile(path.c_str());
    // A missing entry and one that cannot be opened get the same "no such file" report.
    if (!link || !qar.OpenEntry(link->location, 0)) return Fail(package, args.positional[1], "no such file");
    uint32_t stored = link->location->storedSize;
    auto read = [&](uint8_t* buffer, uint32_t size) {
        return qar.ReadEntry(buffer, size, 0) == static_cast<int>(size);
    };
    auto write = [](const uint8_t* data, uint32_t size) { return fwrite(data, 1, size, stdout) == size; };
    if (link->info->flags & QAR_COMPRESSED) {
        QarChunkBuffers buffers;
        uint64_t total = 0;
        // The entry is streamed to standard output chunk by chunk as it unpacks, so it is never
        // held whole in memory. total counts the bytes written.
        switch (UnpackQarChunks(stored, buffers, read, write, &total)) {
        case QarChunkStatus::Ok:
            // The size check comes after all bytes are already written, so a mismatch changes only
            // the message and the exit status.
            if (link->info->unpackedSize && total != link->info->unpackedSize) {
                return Fail(package, args.positional[1], "unpacked size differs from the record");
            }
            break;
        case QarChunkStatus::WriteFailed: return Fail(package, args.positional[1], "cannot write to standard output");
        case QarChunkStatus::ReadFailed: return Fail(package, args.positional[1], "cannot read the entry");
        default: return Fail(package, args.positional[1], "damaged compressed data");
        }
    } else {
        // A stored entry is copied in pieces of kQarPieceSize through one reused buffer.
        std::vector<uint8_t> buffer(kQarPieceSize);
        for (uint32_t left = stored; left > 0;) {
            uint32_t piece = std::min(left, kQarPieceSize);
            if (!read(buffer.data(), piece)) return Fail(package, args.positional[1], "cannot read the entry");
            if (!write(buffer.data(), piece)) return Fail(package, args.positional[1], "cannot write to standard output");
            left -= piece;
        }
    }
    // A write error that stdio was still holding in its buffer only appears at this flush.
    if (fflush(stdout) != 0) return Fail(package, args.positional[1], "cannot write to standard output");
    return 0;
}

int RunRm(const Args& args) {
    const std::string& package = args.positional[0];
    CQar qar;
    if (!OpenPackage(qar, package, QAR_OPEN_WRITE)) return kExitFailure;
    int status = 0;
    bool changed = false;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        std::string path = PackagePath(args.positional[i]);
        bool removed = false;
        // A directory is tried first. An empty path, the root, takes neither branch and is
        // reported as not found instead of being deleted.
        if (!path.empty() && qar.FindDirectory(path.c_str())) removed = qar.DeleteDirectory(path.c_str());
        else if (!path.empty() && qar.FindFile(path.c_str())) removed = qar.DeleteFileEntry(path.c_str());
        else {
            status = Fail(package, args.positional[i], "no such file or directory");
            continue;
        }
        // A failed removal leaves the others going; the commit below runs if anything was removed.
        if (removed) changed = true;
        else status = Fail(package, args.positional[i], ErrorText(qar.GetLastError()));
    }
    if (!CommitPackage(qar, package, changed)) status = kExitFailure;
    return status;
}

int RunExtract(const Args& args) {
    const std::string& package = args.positional[0];
    std::string path = args.positional.size() > 1 ? PackagePath(args.positional[1]) : std::string();
    // The destination is converted to GBK like every other disk path.
    std::string destination = DiskPath(args.Value("-C") ? *args.Value("-C") : std::string("."));
    CQar qar;
    if (!OpenPackage(qar, package, QAR_OPEN_READ | QAR_OPEN_TREE)) return kExitFailure;

    // The entry keeps its package path below the destination, as tar does;
    // every component of it must be a name that is safe on disk.
    std::string folder = destination;
    // The parent part of the package path, used when the path names a file.
    std::string parent(qar::SplitLast(path).first);
    QarDirectory* directory = qar.FindDirectory(path.c_str());
    // With an empty path, only a directory lookup is made, for the whole package.
    QarLink* link = directory || path.empty() ? nullptr : qar.FindFile(path.c_str());
    if (!directory && !link) return Fail(package, args.positional[1], "no such file or directory");
    // Folders below the destination are created one by one and never
    // entered through a symbolic link.
    if (!CreateDirectoryTree(folder.c_str())) return Fail(package, args.Value("-C") ? *args.Value("-C") : ".", "the folder cannot be created");
    // A directory keeps its own path below the destination, and a file only its parent's.
    // Extracting "a\b\c.txt" creates DEST\a\b and writes c.txt there.
    std::string below = directory ? path : parent;
    std::vector<std::string> names;
    if (!below.empty()) qar::ForEachName(below, [&](std::string_view name) { names.emplace_back(name); return true; });
    for (const std::string& name : names) {
        // Each component is checked before its folder is created, so a refused name stops the
        // extract before anything is made for it.
        if (!IsSafeEntryName(name)) return Fail(package, args.positional[1], "name refused (it cannot be a file name on disk)");
        folder += "\\" + name;
        // The link check runs before each level is created or entered.
        if (platform::IsSymbolicLink(folder.c_str())) {
            return Fail(package, Shown(folder), "a symbolic link is in the way; not followed");
        }
        // A failed CreateDirectoryA is fine when the folder already exists.
        if (!CreateDirectoryA(folder.c_str()) && !platform::DirectoryExists(folder.c_str())) {
            return Fail(package, Shown(folder), "the folder cannot be created");
        }
    }
    int status = 0;
    Progress::Start();
    if (directory) {
        uint32_t skipped = ExtractQarTree(qar, directory, folder, &Progress::Step, [&](const std::string& at, eQarSkip reason) {
            Progress::Clear();
            Fail(package, Shown(at), SkipText(reason, qar));
        });
        if (skipped) status = kExitFailure;
    } else {
        // The file's record name is used, so the file lands under its stored name whatever case or
        // separators were typed.
        std::string target = folder + "\\" + link->info->name;
        if (!IsSafeEntryName(link->info->name)) {
            status = Fail(package, args.positional[1], "name refused (it cannot be a file name on disk)");
        } else if (!qar.ExtractFile(link, target.c_str())) {
            status = Fail(package, args.positional[1], ErrorText(qar.GetLastError()));
        }
    }
    Progress::Clear();
    return status;
}

int RunMkdir(const Args& args) {
    const std::string& package = args.positional[0];
    std::string path = PackagePath(args.positional[1]);
    CQar qar;
    if (!OpenPackage(qar, package, QAR_OPEN_WRITE)) return kExitFailure;
    // The root cannot be created, so an empty path is refused after the package is opened.
    if (path.empty()) return Fail(package, args.positional[1], "bad path");
    if (!qar.AddDirectory(path.c_str())) return Fail(package, args.positional[1], ErrorText(qar.GetLastError()));
    // Only a successful AddDirectory gets this far, so the tables are committed as changed.
    return CommitPackage(qar, package, true) ? 0 : kExitFailure;
}

int RunMerge(const Args& args) {
    const std::string& package = args.positional[0];
    CQar qar;
    if (!OpenOrCreate(qar, package)) return kExitFailure;
    int status = 0;
    bool changed = false;
    Progress::Start();
    for (size_t i = 1; i < args.positional.size(); ++i) {
        const std::string& other = args.positional[i];
        // Open the other package first, for a clear message when it cannot be.
        CQar probe;
        if (!probe.Open(DiskPath(other).c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) {
            Progress::Clear();
            status = Fail(other, "", std::string("cannot open: ") + ErrorText(probe.GetLastError()));
            continue;
        }
        // The probe is closed before the merge, which opens the other package again by its path.
        probe.Close();
        // changed is set before the merge runs, so a merge that fails partway still has its
        // finished part committed.
        changed = true;
        if (!qar.MergePackage(DiskPath(other).c_str(), 0, &Progress::Step)) {
            Progress::Clear();
            status = Fail(package, other, std::string("merge incomplete: ") + ErrorText(qar.GetLastError()));
        }
    }
    Progress::Clear();
    if (!CommitPackage(qar, package, changed)) status = kExitFailure;
    return status;
}

int RunCatalogue(const Args& args) {
    const std::string& package = args.positional[0];
    std::string path = PackagePath(args.positional[1]);
    CQar qar;
    if (!OpenPackage(qar, package, QAR_OPEN_READ | QAR_OPEN_TREE)) return kExitFailure;
    if (!qar.FindDirectory(path.c_str())) return Fail(package, args.positional[1], "no such directory");
    // The catalogue covers every file below the directory; the output path is converted to GBK.
    if (!qar.WriteKeyCatalogue(DiskPath(args.positional[2]).c_str(), path.c_str())) {
        return Fail(package, args.positional[2], std::string("cannot write the catalogue: ") + ErrorText(qar.GetLastError()));
    }
    return 0;
}

int RunKey(const Args& args) {
    // The CQar is never opened; only its GetNameKey is used.
    CQar qar;
    for (const std::string& given : args.positional) {
        std::string path = PackagePath(given);
        // The key comes from the converted package path, while the line shows the path as typed.
        printf("0x%016llX  %s\n", static_cast<unsigned long long>(qar.GetNameKey(path.c_str())), given.c_str());
    }
    return 0;
}

int RunInfo(const Args& args) {
    const std::string& package = args.positional[0];
    CQar qar;
    if (!OpenPackage(qar, package, QAR_OPEN_READ)) return kExitFailure;
    const QarHeader* header = qar.GetHeader();
    if (!header) return Fail(package, "", "no header");
    // Which copy the reader took: copy 1 unless its dirty mark is set.
    uint8_t marks[2] = {1, 1};
    if (FILE* file = platform::OpenFile(DiskPath(package).c_str(), "rb")) {
        // A mark byte of 0 makes a copy valid. If a read fails, fgetc gives EOF and the cast makes
        // it nonzero, so the copy counts as dirty. If the file cannot be opened, both marks stay
        // 1.
        if (fseek(file, 63, SEEK_SET) == 0) marks[0] = static_cast<uint8_t>(fgetc(file));
        if (fseek(file, 127, SEEK_SET) == 0) marks[1] = static_cast<uint8_t>(fgetc(file));
        fclose(file);
    }
    printf("package         %s\n", Printable(package).c_str());
    // The copy in use is 1 when copy 1's mark is 0, and 2 otherwise, whatever copy 2's mark says.
    printf("header in use   copy %d (copy 1 %s, copy 2 %s)\n", marks[0] == 0 ? 1 : 2, marks[0] == 0 ? "valid" : "dirty",
           marks[1] == 0 ? "valid" : "dirty");
    printf("tag             %u\n", header->packageTag);
    printf("header area     %u bytes\n", header->headerAreaSize);
    printf("block size      %u bytes\n", header->blockSize);
    printf("data area       %llu bytes, %u blocks\n", static_cast<unsigned long long>(header->dataAreaSize), header->blockCount);
    printf("free runs       %u (table at %llu)\n", header->freeRunCount, static_cast<unsigned long long>(header->freeTableOffset));
    printf("records         %u directories, %u files (table at %llu)\n", header->directoryCount, header->fileCount,
           static_cast<unsigned long long>(header->recordTableOffset));
    return 0;
}

int RunCheck(const Args& args) {
    const std::string& package = args.positional[0];
    sCheckReport_t report;
    // Only an unreadable file fails here; every problem found inside it is listed below.
    if (!CheckPackage(DiskPath(package), report)) {
        return Fail(package, "", "cannot read the file");
    }
    const std::string shown = Printable(package);
    // Notes are printed first, then problems; only problems make the check fail.
    for (const std::string& note : report.notes) printf("%s: note: %s\n", shown.c_str(), note.c_str());
    for (const std::string& problem : report.problems) printf("%s: %s\n", shown.c_str(), problem.c_str());
    if (!report.problems.empty()) {
        // Example: one problem prints "1 problem found", three print "3 problems found".
        printf("%s: %zu problem%s found\n", shown.c_str(), report.problems.size(), report.problems.size() == 1 ? "" : "s");
        return kExitFailure;
    }
    printf("%s: ok, %u directories, %u files\n", shown.c_str(), report.directories, report.files);
    return 0;
}

int RunTag(const Args& args) {
    const std::string& package = args.positional[0];
    CQar qar;
    // With only PKG the tag is read; with a value it is set.
    if (args.positional.size() == 1) {
        if (!OpenPackage(qar, package, QAR_OPEN_READ)) return kExitFailure;
        printf("%u\n", qar.GetPackageTag());
        return 0;
    }
    uint64_t tag = 0;
    // The value is checked before the package is opened, so a bad value leaves the file untouched.
    if (!ParseNumber(args.positional[1], tag) || tag > 0xFFFFFFFFull) {
        return Cli().Usage(*FindCommand("tag"), "the tag is a number from 0 to 4294967295");
    }
    if (!OpenPackage(qar, package, QAR_OPEN_WRITE)) return kExitFailure;
    if (!qar.SetPackageTag(static_cast<uint32_t>(tag))) return Fail(package, "", ErrorText(qar.GetLastError()));
    // Setting the tag counts as a change, so a failed commit is reported.
    return CommitPackage(qar, package, true) ? 0 : kExitFailure;
}

// The package and folder are passed as typed; MountPackage makes the package path absolute and
// converts it.
int RunMount(const Args& args) { return MountPackage(args.positional[0], args.positional[1], args.Has("--png")); }

// Each entry holds the shared part (name, usage, help), then the short flags, the value options,
// the minimum and maximum argument counts, the Run function and, optionally, the long flags.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {{"create", "qar create PKG [--size BYTES]",
          "Creates an empty package; fails when PKG exists. --size sets the first data\n"
          "area (default 64K; K, M and G suffixes accepted); it grows as files come in.\n"},
         "", {"--size"}, 1, 1, RunCreate},
        {{"ls", "qar ls PKG [DIR] [-l] [-R]",
          "Lists a directory of the package (the root by default): subdirectories with a\n"
          "trailing '/', then files.\n"
          "  -l  long form: flags (d directory, z compressed, u unpack on install), the\n"
          "      flag bits, stored size, unpacked size and name key\n"
          "  -R  list subdirectories too\n"},
         "lR", {}, 1, 2, RunLs},
        {{"add", "qar add PKG [--dir DIR] [-z] PATH...",
          "Adds files and folders (with everything below them) to the package, below\n"
          "DIR (the root by default). Existing entries are replaced. Folders whose names\n"
          "begin with '.' and linked folders are left out. PKG is created if missing.\n"
          "  -z  store compressed\n"},
         "z", {"--dir"}, 2, SIZE_MAX, RunAdd},
        {{"cat", "qar cat PKG PATH",
          "Writes the bytes of a file of the package to standard output, unpacked when\n"
          "it is stored compressed.\n"},
         "", {}, 2, 2, RunCat},
        {{"rm", "qar rm PKG PATH...", "Removes files, and directories with everything below them.\n"}, "", {}, 2, SIZE_MAX, RunRm},
        {{"extract", "qar extract PKG [PATH] [-C DEST]",
          "Extracts the whole package, or the file or directory PATH with its package\n"
          "path, into DEST (the current folder by default). Names that cannot be file\n"
          "names on disk are refused and nothing is written outside DEST.\n"},
         "", {"-C"}, 1, 2, RunExtract},
        {{"mkdir", "qar mkdir PKG DIR", "Creates a directory (and missing parents) in the package.\n"}, "", {}, 2, 2, RunMkdir},
        {{"merge", "qar merge PKG OTHER...",
          "Merges every OTHER package into PKG; files that exist are replaced. PKG is\n"
          "created if missing.\n"},
         "", {}, 2, SIZE_MAX, RunMerge},
        {{"catalogue", "qar catalogue PKG DIR OUT",
         "Writes the key catalogue of every file below DIR ('/' for the root) to OUT.\n"}, "", {}, 3, 3, RunCatalogue},
        {{"key", "qar key PATH...", "Prints the 64-bit name key of each package path.\n"}, "", {}, 1, SIZE_MAX, RunKey},
        {{"info", "qar info PKG", "Prints the header of the package.\n"}, "", {}, 1, 1, RunInfo},
        {{"check", "qar check PKG",
          "Checks the header copies, the free runs, the record tree, the block ranges of\n"
          "every file and the chunk framing of compressed files, and reports every\n"
          "problem. Exits with 1 when there is one.\n"},
         "", {}, 1, 1, RunCheck},
        {{"tag", "qar tag PKG [VALUE]", "Prints the package tag, or sets it to VALUE.\n"}, "", {}, 1, 2, RunTag},
        {{"mount", "qar mount PKG DIR [--png]",
          "Shows the package as a read-only folder on DIR (FUSE 3) for file managers and\n"
          "image viewers, served in the background until `fusermount3 -u DIR`. Names are\n"
          "shown in UTF-8; compressed files are unpacked when opened.\n"
          "  --png  every .tex file also appears as a .png beside itself: frame 0 as the\n"
          "         engine draws it, decoded when it is first looked at\n"},
         "", {}, 2, 2, RunMount, {"--png"}},
    };
    // The table is built once; FindCommand, Cli and main index into this one vector.
    return commands;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    // Choose picks the command by argv[1]. A negative index means no command is to run, and status
    // holds the exit code.
    const int index = Cli().Choose(argc, argv, &status);
    if (index < 0) return status;
    const Command& command = Commands()[index];
    Args args;
    // Options start at argv[2], after the program and command names.
    int parsed = ParseArgs(command, argc, argv, 2, args);
    if (parsed >= 0) return parsed;
    // The command body runs through Run, together with a cleanup that clears any progress line
    // left on the terminal.
    return Cli().Run(argc, argv, [&] { return command.run(args); }, [] { Progress::Clear(); });
}
