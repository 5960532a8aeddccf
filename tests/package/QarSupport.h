// Helpers shared by the package suites: whole-content snapshots of a package.
#pragma once

#include <map>
#include <string>

#include "package/Qar.h"

namespace qartest {

using Content = std::map<std::string, std::string>;  // package path -> bytes

// Reads one entry's stored bytes through channel 1.
inline std::string ReadEntryBytes(CQar& qar, QarLocation* location) {
    std::string out;
    if (!qar.OpenEntry(location, 1)) return out;
    char buffer[4096];
    for (;;) {
        int n = qar.ReadEntry(buffer, sizeof buffer, 1);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    qar.CloseEntry(1);
    return out;
}

// Every file of the tree with its stored bytes.
inline Content Snapshot(CQar& qar) {
    Content content;
    struct Walk {
        CQar& qar;
        Content& content;
        void Visit(QarDirectory* d, const std::string& prefix) {
            for (auto& [name, sub] : d->directories) Visit(sub, prefix + name + "\\");
            for (auto& [name, link] : d->files) content[prefix + name] = ReadEntryBytes(qar, link->location);
        }
    };
    if (qar.GetRoot()) Walk{qar, content}.Visit(qar.GetRoot(), "");
    return content;
}

}  // namespace qartest
