// qar mount: a package as a read-only folder through FUSE 3, so that a file
// manager or an image viewer can browse it. Names are shown in UTF-8
// (converted from GBK); a name that is not GBK text, or holds '/' or a
// control byte, is shown with \xNN escapes. With 'png', every .tex file
// also appears as a .png beside itself: frame 0 as the engine draws it,
// decoded when it is first looked at (only its size is kept) and again while
// it is open. Compressed files are unpacked while open.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/QarInterface.h"

class CQar;

class CPackageTree {
public:
    struct sNode_t {
        bool directory = false;
        QarLink* link = nullptr;              // a file's record
        bool png = false;                     // the picture of the .tex file 'link'
        std::map<std::string, int> children;  // shown name -> node
        int64_t size = -1;                    // unpacked or decoded size; -1 until known
        std::vector<uint8_t> bytes;           // unpacked or decoded while open
        int opened = 0;
    };

    // Builds the tree of the package's root. 'skipped' receives the package
    // paths whose shown names clash with another's.
    CPackageTree(CQar& qar, bool png, std::vector<std::string>* skipped);

    // The node of a path in the mounted folder ("/a/b"), or -1.
    int Find(const std::string& path) const;
    sNode_t& Node(int index) { return m_nodes[index]; }
    // The file's size, unpacking or decoding it to learn it when needed
    // (-1: it cannot be read).
    int64_t Size(int index);
    // Makes the node's bytes readable (unpacked or decoded); false when the
    // entry cannot be read.
    bool Open(int index);
    void Release(int index);
    // Copies up to 'length' bytes at 'offset'; the count, or -1.
    int64_t Read(int index, char* buffer, size_t length, int64_t offset);

private:
    void AddDirectory(int node, QarDirectory* directory, const std::string& prefix, std::vector<std::string>* skipped);
    bool Load(sNode_t& node);

    CQar& m_qar;
    bool m_png;
    std::vector<sNode_t> m_nodes;
};

// A directory entry's name as the mounted folder shows it.
std::string MountedName(const std::string& gbk);

// Mounts the package on 'folder' and serves it in the background until it is
// unmounted (fusermount3 -u); returns the exit status for the tool.
int MountPackage(const std::string& package, const std::string& folder, bool png);
