/*
 * Sets up a client folder named QuayArdent inside a TempDir and installs the object's FakeHost as
 * the engine's host, with that folder as its answer, for as long as the object lives. Loose files
 * go through the TempDir's writers with the client folder's prefix added. Packages are built with
 * the engine's CQar, and key catalogues are built from the keys the package code computes. A
 * CStreamManager is made only on Create and is dropped before the host is uninstalled.
 */
#include "testing/ClientFolder.h"

#include <filesystem>
#include <stdexcept>

#include "core/ByteOrder.h"
#include "package/Qar.h"

ClientFolder::ClientFolder() { Install(); }

ClientFolder::ClientFolder(const std::string& base) : temp(base) { Install(); }

// The manager is torn down first, while the fake host is still installed, and only then is the
// engine left without a host.
ClientFolder::~ClientFolder() {
    manager.reset();
    SetHost(nullptr);
}

void ClientFolder::Install() {
    std::filesystem::create_directories(Root());
    // The folder is filled in before the host is installed, so the first GetClientFolder the
    // engine makes already sees it.
    host.clientFolder = Root();
    SetHost(&host);
}

void ClientFolder::WriteFile(const std::string& relative, const std::string& content) const {
    temp.Write("QuayArdent/" + relative, content);
}

std::string ClientFolder::ReadFile(const std::string& relative) const { return temp.Read("QuayArdent/" + relative); }

bool ClientFolder::Exists(const std::string& relative) const { return temp.Exists("QuayArdent/" + relative); }

void ClientFolder::MakePackage(const std::string& relative, const std::map<std::string, std::string>& files) const {
    CQar qar;
    // The package is fed one file at a time and closed only after every add has succeeded; the
    // first refused name throws and names both the package and the file.
    if (!qar.Create(Path(relative).c_str(), 4096, false)) throw std::runtime_error("package not created: " + relative);
    for (const auto& [name, content] : files) {
        if (!qar.AddFileFromMemory(name.c_str(), content.data(), static_cast<uint32_t>(content.size()), false, false,
                                   false))
            throw std::runtime_error("file not added to " + relative + ": " + name);
    }
    qar.Close();
}

void ClientFolder::MakeCatalogue(const std::string& relative, const std::vector<std::string>& names) const {
    WriteFile(relative, KeyCatalogueBytes(names));
}

CStreamManager& ClientFolder::Create() {
    manager = std::make_unique<CStreamManager>();
    return *manager;
}

// Builds a 16-byte head (its last four bytes stay zero) followed by one 8-byte key per name, in
// the order given. Two names give 16 + 2 × 8 = 32 bytes, and an empty list gives the head alone.
std::string KeyCatalogueBytes(const std::vector<std::string>& names) {
    // Header: magic "hsah", version 1, key count, 0; then the keys.
    uint8_t header[16] = {};
    WriteU32(header, 0x68617368);
    WriteU32(header + 4, 1);
    WriteU32(header + 8, static_cast<uint32_t>(names.size()));
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (const std::string& name : names) {
        uint8_t key[8];
        WriteU64(key, KeyOf(name));
        bytes.append(reinterpret_cast<const char*>(key), sizeof key);
    }
    return bytes;
}

// Takes ownership of the stream. The buffer is sized from GetSize and then cut to what Read
// actually delivered, so a short read returns fewer bytes. A null stream returns the text "(null)"
// so that comparisons fail readably.
std::string ReadAll(DataStreamInterface* stream) {
    if (!stream) return "(null)";
    std::string data(stream->GetSize(), '\0');
    unsigned n = stream->Read(data.data(), static_cast<unsigned>(data.size()));
    data.resize(n);
    delete stream;
    return data;
}

FileKey KeyOf(const std::string& name) { return ComputeNameKey(name.c_str()); }
