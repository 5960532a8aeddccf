// A client folder below a folder of its own, with a fake host installed as
// the engine's host while the object lives, and writers that make its loose
// files, packages and key catalogues with the engine's own package code.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Host.h"
#include "engine/DataStreamInterface.h"
#include "package/NameKey.h"
#include "resource/StreamManager.h"
#include "testing/FakeHost.h"
#include "testing/TempDir.h"

class ClientFolder {
public:
    // The client folder is <temp>/QuayArdent in a fresh temporary folder; its
    // parent is the base of the update installer.
    ClientFolder();
    // The same below 'base' (made when missing, removed with the object).
    explicit ClientFolder(const std::string& base);
    ~ClientFolder();
    ClientFolder(const ClientFolder&) = delete;
    ClientFolder& operator=(const ClientFolder&) = delete;

    std::string Root() const { return temp.path() + "/QuayArdent"; }
    // Absolute path of a file below the client folder.
    std::string Path(const std::string& relative) const { return Root() + "/" + relative; }

    // Writes a loose file below the client folder.
    void WriteFile(const std::string& relative, const std::string& content) const;
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

    // Makes a package (relative to the client folder) holding 'files'
    // (package path with '\' -> content); throws when the package code
    // refuses one of them.
    void MakePackage(const std::string& relative, const std::map<std::string, std::string>& files) const;
    // Writes a key catalogue of the keys of 'names'.
    void MakeCatalogue(const std::string& relative, const std::vector<std::string>& names) const;

    // Builds the resource manager with this host.
    CStreamManager& Create();
    void Destroy() { manager.reset(); }

    TempDir temp;
    FakeHost host;
    std::unique_ptr<CStreamManager> manager;

private:
    void Install();
};

// The bytes of a key catalogue of the keys of 'names'.
std::string KeyCatalogueBytes(const std::vector<std::string>& names);

// Everything a stream delivers; the stream is deleted.
std::string ReadAll(DataStreamInterface* stream);

// The key of a name as the package code computes it.
FileKey KeyOf(const std::string& name);
