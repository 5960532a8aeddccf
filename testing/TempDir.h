// A fresh folder below the system's temporary folder, or a folder the
// caller names, removed with everything in it when the object goes.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    // 'path' itself, made (with its parents) when missing.
    explicit TempDir(std::string path);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

    // Writes a file (creating its folders) and reads one back.
    void Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string m_path;
};
