/*
 * Serves a package as a read-only FUSE 3 folder. CPackageTree flattens the package's directory
 * records into a vector of nodes addressed by index, with node 0 as the root. A FUSE path is
 * resolved by walking its components through each node's children map of shown names, and the
 * resulting index becomes the open file handle. Plain stored files are read straight from the
 * package on every read. Compressed entries and .png pictures are held in the node's byte buffer,
 * counted by Open and Release. MountPackage builds the tree, points the global g_tree at it and
 * runs the FUSE loop; every package access goes through channel 0.
 */
#include "tools/qar/PackageMount.h"

#define FUSE_USE_VERSION 35
#include <fuse.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "package/Qar.h"
#include "platform/codepage/CodePage.h"
#include "stream/MemoryStream.h"
#include "texture/TexDecoder.h"
#include "texture/TextureD3D.h"
#include "tools/qar/EntryBytes.h"
#include "tools/qar/Terminal.h"
#include "tools/textool/PngMemory.h"

namespace {

// Larger entries are not unpacked into memory; reading them fails.
constexpr uint64_t kMaxUnpackedBytes = uint64_t(1) << 30;
// The suffix length is used both to test a name and to cut the suffix off when the .png name is
// made.
constexpr size_t kTexSuffix = 4;  // ".tex"

bool IsTexName(const std::string& name) {
    // At least one character must come before the suffix, so a file named just ".tex" gets no
    // picture. The comparison ignores case, so "A.TEX" qualifies.
    return name.size() > kTexSuffix && strcasecmp(name.c_str() + name.size() - kTexSuffix, ".tex") == 0;
}

// The .png picture of a .tex file's bytes: frame 0 as the engine draws it.
bool TexToPng(const std::vector<uint8_t>& tex, std::vector<uint8_t>* png) {
    CMemoryStream stream(tex.data(), static_cast<unsigned>(tex.size()), false);
    CTextureD3D* texture = DecodeTex(stream);
    if (!texture) return false;
    sPicture_t picture;
    std::string error;
    const bool ok = RenderFrame(*texture, 0, &picture, &error) && EncodePngBytes(picture, png, &error);
    // The texture's blocks are released before the delete whether or not rendering and encoding
    // succeeded.
    texture->ReleaseBlocks();
    delete texture;
    return ok;
}

}  // namespace

std::string MountedName(const std::string& gbk) {
    bool ok = true;
    std::string utf8 = platform::GbkToUtf8(gbk, &ok);
    // The kernel treats "." and ".." as the directory itself and its parent, so their first dot is
    // escaped: ".." is shown as "\x2E.".
    if (utf8 == "." || utf8 == "..") return "\\x2E" + utf8.substr(1);
    // When the name is not valid GBK, ok is false, and Printable then escapes every byte from 0x80
    // up as well.
    std::string shown = Printable(utf8, ok);
    std::string out;
    // A FUSE name component cannot hold '/'. Printable leaves '/' alone, so it is escaped here
    // afterwards.
    for (char c : shown) out += c == '/' ? std::string("\\x2F") : std::string(1, c);
    return out;
}

// The root node is pushed before AddDirectory runs, so index 0 exists even when the package has no
// root record. Find and every FUSE callback depend on that.
CPackageTree::CPackageTree(CQar& qar, bool png, std::vector<std::string>* skipped) : m_qar(qar), m_png(png) {
    m_nodes.emplace_back();
    m_nodes[0].directory = true;
    if (QarDirectory* root = qar.GetRoot()) AddDirectory(0, root, "", skipped);
}

// Depth first with an explicit stack: a package's tree may be as deep as it
// has directories.
void CPackageTree::AddDirectory(int first, QarDirectory* top, const std::string& topPrefix,
                                std::vector<std::string>* skipped) {
    // Each stack entry holds a node index, its directory record and the package path of that
    // directory ending in '\'; the path is used only to name skipped entries.
    std::vector<std::tuple<int, QarDirectory*, std::string>> stack{{first, top, topPrefix}};
    while (!stack.empty()) {
        auto [node, directory, prefix] = stack.back();
        stack.pop_back();
        auto add = [&](const std::string& own, const sNode_t& made) {
            const int index = static_cast<int>(m_nodes.size());
            // Two package names can turn into the same shown name after conversion and escaping.
            // The first one inserted keeps it; later ones get -1 and are reported. Pictures are
            // not reported, because their clash means a real file already owns the name.
            if (!m_nodes[node].children.emplace(MountedName(own), index).second) {
                if (skipped && !made.png) skipped->push_back(prefix + own);
                return -1;
            }
            m_nodes.push_back(made);
            return index;
        };
        for (const auto& [own, sub] : directory->directories) {
            sNode_t made;
            made.directory = true;
            const int index = add(own, made);
            // The stack keeps a node index rather than a reference, because m_nodes grows as nodes
            // are added and a reallocation would leave references dangling.
            if (index >= 0) stack.emplace_back(index, sub, prefix + own + "\\");
        }
        for (const auto& [own, link] : directory->files) {
            sNode_t made;
            made.link = link;
            add(own, made);
        }
        // The pictures come last, so a real file of the same name wins.
        if (!m_png) continue;
        for (const auto& [own, link] : directory->files) {
            if (!IsTexName(own)) continue;
            sNode_t made;
            made.link = link;
            made.png = true;
            // For example, "a.TEX" gives the picture name "a.png", and the clash check in add runs
            // on that name's shown form.
            add(own.substr(0, own.size() - kTexSuffix) + ".png", made);
        }
    }
}

int CPackageTree::Find(const std::string& path) const {
    // Components are read from index 1, past the leading '/'. "/" skips the loop and gives the
    // root. An empty component, as in "/a//b", is looked up as an empty name and fails with -1.
    int node = 0;
    size_t start = 1;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const auto& children = m_nodes[node].children;
        auto it = children.find(path.substr(start, slash - start));
        if (it == children.end()) return -1;
        node = it->second;
        start = slash + 1;
    }
    return node;
}

int64_t CPackageTree::Size(int index) {
    sNode_t& node = m_nodes[index];
    if (node.directory) return 0;
    // -1 means not yet learned. Once learned, the size stays cached for later getattr calls.
    if (node.size >= 0) return node.size;
    const QarLink* link = node.link;
    // A stored, uncompressed file's size is its stored size, so no reading is needed.
    if (!node.png && !(link->info->flags & QAR_COMPRESSED)) return node.size = link->location->storedSize;
    // A compressed entry with a nonzero recorded unpacked size is taken at its record without
    // being unpacked.
    if (!node.png && link->info->unpackedSize) return node.size = link->info->unpackedSize;
    // A picture, or an unknown unpacked size: decode or unpack once to learn
    // it; only the size is kept.
    if (!Load(node)) return -1;
    // The loaded bytes are kept only while some handle has the node open, because Read copies from
    // them.
    if (node.opened == 0) std::vector<uint8_t>().swap(node.bytes);
    return node.size;
}

bool CPackageTree::Load(sNode_t& node) {
    std::vector<uint8_t> bytes;
    std::string error;
    // Decoding reads through channel 0, the same channel Read uses for stored files.
    if (!ReadEntryBytes(m_qar, node.link, 0, kMaxUnpackedBytes, bytes, &error)) return false;
    if (node.png) {
        std::vector<uint8_t> png;
        if (!TexToPng(bytes, &png)) return false;
        bytes.swap(png);
    }
    // The size is taken from the final bytes, so a picture's size is the length of its encoded
    // PNG, not of the .tex data.
    node.size = static_cast<int64_t>(bytes.size());
    node.bytes.swap(bytes);
    return true;
}

bool CPackageTree::Open(int index) {
    sNode_t& node = m_nodes[index];
    // Stored files are never loaded, because Read seeks into the package on each call. Only
    // compressed entries and pictures need their bytes in memory. The first opener loads them, and
    // later opens only raise the count.
    const bool inMemory = node.png || (node.link->info->flags & QAR_COMPRESSED);
    if (inMemory && node.opened == 0 && !Load(node)) return false;
    ++node.opened;
    return true;
}

void CPackageTree::Release(int index) {
    sNode_t& node = m_nodes[index];
    // Releasing a node whose count is already 0 does nothing. The last release frees the buffer by
    // swapping it with an empty vector, which also gives back its capacity.
    if (node.opened > 0 && --node.opened == 0) std::vector<uint8_t>().swap(node.bytes);
}

int64_t CPackageTree::Read(int index, char* buffer, size_t length, int64_t offset) {
    sNode_t& node = m_nodes[index];
    // Size may load the node to learn its size; for a node that is open, the bytes from that load
    // stay.
    const int64_t size = Size(index);
    if (offset < 0 || size < 0) return -1;
    if (offset >= size) return 0;
    // Example: with size 100, offset 90 and length 4096, count is 10.
    const size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), size - offset));
    if (node.png || (node.link->info->flags & QAR_COMPRESSED)) {
        // The buffer must match the size exactly. A node that was never opened holds no bytes and
        // fails here.
        if (node.bytes.size() != static_cast<size_t>(size)) return -1;
        std::memcpy(buffer, node.bytes.data() + offset, count);
        return static_cast<int64_t>(count);
    }
    // Each read opens, seeks and closes the entry on channel 0, so nothing is kept between reads
    // of a stored file.
    if (!m_qar.OpenEntry(node.link->location, 0) || !m_qar.SeekEntry(static_cast<uint32_t>(offset), SEEK_SET, 0))
        return -1;
    const int read = m_qar.ReadEntry(buffer, static_cast<uint32_t>(count), 0);
    m_qar.CloseEntry(0);
    return read == static_cast<int>(count) ? read : -1;
}

// ---- FUSE

namespace {

CPackageTree* g_tree = nullptr;
struct timespec g_time = {};  // the package file's modification time

void* Init(fuse_conn_info*, fuse_config* config) {
    // Nothing changes while mounted; the kernel may keep what it read.
    config->kernel_cache = 1;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    const int index = g_tree->Find(path);
    if (index < 0) return -ENOENT;
    // All three times are the package file's modification time, the same for every node.
    std::memset(st, 0, sizeof *st);
    CPackageTree::sNode_t& node = g_tree->Node(index);
    st->st_mtim = g_time;
    st->st_ctim = g_time;
    st->st_atim = g_time;
    if (node.directory) {
        st->st_mode = S_IFDIR | 0555;
        st->st_nlink = 2;
        return 0;
    }
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    // A file whose size cannot be learned is shown with size 0 instead of failing the lookup; the
    // failure shows up on open or read.
    st->st_size = std::max<int64_t>(g_tree->Size(index), 0);
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    const int index = g_tree->Find(path);
    if (index < 0) return -ENOENT;
    if (!g_tree->Node(index).directory) return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto& [name, child] : g_tree->Node(index).children) {
        fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    return 0;
}

int OpenFile(const char* path, fuse_file_info* info) {
    const int index = g_tree->Find(path);
    if (index < 0) return -ENOENT;
    if (g_tree->Node(index).directory) return -EISDIR;
    // Any open that asks for writing is refused as a read-only file system.
    if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    if (!g_tree->Open(index)) return -EIO;
    // The node index becomes the file handle, so ReadFile and ReleaseFile skip the path lookup.
    info->fh = static_cast<uint64_t>(index);
    return 0;
}

int ReadFile(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    const int64_t read = g_tree->Read(static_cast<int>(info->fh), buffer, size, offset);
    return read < 0 ? -EIO : static_cast<int>(read);
}

int ReleaseFile(const char*, fuse_file_info* info) {
    g_tree->Release(static_cast<int>(info->fh));
    return 0;
}

}  // namespace

int MountPackage(const std::string& package, const std::string& folder, bool png) {
    // The server runs from the root folder once in the background.
    std::error_code error;
    // The absolute path is converted to GBK to open the package, and it is used unconverted for
    // stat.
    const std::string absolute = std::filesystem::absolute(package, error).string();
    CQar qar;
    if (error || !qar.Open(platform::Utf8ToGbk(absolute).c_str(), 0, QAR_OPEN_READ | QAR_OPEN_TREE)) {
        fprintf(stderr, "qar: %s: cannot open the package\n", Printable(package).c_str());
        return 1;
    }
    struct stat st;
    // If stat fails, g_time stays zero and every node shows the epoch.
    if (stat(absolute.c_str(), &st) == 0) g_time = st.st_mtim;
    std::vector<std::string> skipped;
    // The tree lives on this stack frame until the FUSE loop ends. g_tree points at it only in
    // between and is cleared after the server is destroyed.
    CPackageTree tree(qar, png, &skipped);
    for (const std::string& path : skipped) {
        fprintf(stderr, "qar: %s: %s: its shown name clashes with another; left out\n", Printable(package).c_str(),
                ShownPath(path).c_str());
    }
    g_tree = &tree;

    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = OpenFile;
    operations.read = ReadFile;
    operations.release = ReleaseFile;
    char program[] = "qar";
    char option[] = "-o";
    char options[] = "ro,fsname=qar,subtype=qar";
    // fuse_args takes char**, so the arguments are built from writable char arrays. The "ro"
    // option also marks the mount read-only to the kernel.
    char* argv[] = {program, option, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    fuse* server = fuse_new(&args, &operations, sizeof operations, nullptr);
    if (!server) {
        fprintf(stderr, "qar: %s: the FUSE library refused to start\n", Printable(package).c_str());
        return 1;
    }
    if (fuse_mount(server, folder.c_str()) != 0) {
        fuse_destroy(server);
        fprintf(stderr, "qar: %s: cannot mount it (needs /dev/fuse and fusermount3, and an existing folder)\n",
                Printable(folder).c_str());
        return 1;
    }
    // fuse_daemonize(0) moves the server into the background. The loop runs only when that works
    // and the signal handlers are installed. The unmount and destroy below run in every case.
    int status = fuse_daemonize(0) == 0 ? 0 : 1;
    if (status == 0 && fuse_set_signal_handlers(fuse_get_session(server)) == 0) {
        status = fuse_loop(server) == 0 ? 0 : 1;
        fuse_remove_signal_handlers(fuse_get_session(server));
    }
    fuse_unmount(server);
    fuse_destroy(server);
    g_tree = nullptr;
    return status;
}
