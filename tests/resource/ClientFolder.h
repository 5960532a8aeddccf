// A temporary client folder with the fake host installed as the engine's
// host, and helpers that make its packages, catalogues and loose files with
// the engine's own package code.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/DataStreamInterface.h"
#include "core/Host.h"
#include "resource/StreamManager.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"

class ClientFolder {
public:
    // The client folder is <temp>/QuayArdent; its parent is the base of the
    // update installer.
    ClientFolder();
    ~ClientFolder();

    std::string Root() const { return temp.path() + "/QuayArdent"; }
    // Absolute path of a file below the client folder.
    std::string Path(const std::string& relative) const { return Root() + "/" + relative; }

    // Writes a loose file below the client folder.
    void WriteFile(const std::string& relative, const std::string& content) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

    // Makes a package (relative to the client folder) holding 'files'
    // (package path with '\' -> content).
    void MakePackage(const std::string& relative, const std::map<std::string, std::string>& files) const;
    // Writes a key catalogue of the keys of 'names'.
    void MakeCatalogue(const std::string& relative, const std::vector<std::string>& names) const;

    // Builds the resource manager with this host.
    CStreamManager& Create();
    void Destroy() { manager.reset(); }

    TempDir temp;
    FakeHost host;
    std::unique_ptr<CStreamManager> manager;
};

// Everything a stream delivers.
std::string ReadAll(DataStreamInterface* stream);

// The key of a name as the package code computes it.
FileKey KeyOf(const std::string& name);
