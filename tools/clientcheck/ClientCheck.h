// clientcheck's checks of one client folder, read as the engine reads it:
// the packages and key catalogues of Data (with the package checker of qar),
// the images of every texture package and folder (ImageCheck), the bitmap
// font files, the sound table and its sounds, the configuration files, and
// names the engine cannot reach.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Types.h"
#include "tools/clientcheck/Findings.h"

class CImageCheck;
class CStreamManager;

class CClientCheck {
public:
    // 'folder' is the client folder as given on the command line (UTF-8).
    CClientCheck(const std::string& folder, CFindings& findings);
    ~CClientCheck();

    // Runs every check; 'progress' shows a progress line while images decode.
    void Run(int threads, bool progress);

private:
    struct sPackage_t;

    void ScanPackages();
    void ReadPackageTree(sPackage_t& package);
    void CheckCatalogues(CImageCheck& images);
    void CompareCatalogue(const std::string& catalogue, const std::vector<FileKey>& keys, const sPackage_t* package,
                          const std::map<FileKey, std::string>& loose, const std::string& folder);
    // 'relative': the path below the package root or the loose folder.
    void AddImageJob(CImageCheck& images, int package, const std::string& path, const std::string& relative,
                     const std::string& shown);

    // The engine path of a file below the client folder.
    std::string EnginePath(const std::string& relative) const { return m_root + "\\" + relative; }

    std::string m_root;  // engine path (GBK)
    CFindings& m_findings;
    std::vector<std::unique_ptr<sPackage_t>> m_packages;
};
