// Import, export and merge between packages and loose files. Until these
// operations are built they fail cleanly with code 3 and change nothing.
#include "package/Qar.h"

QarLink* CQar::AddFileFromDisk(const char*, const char*, bool, bool) {
    SetError(QAR_ERROR_NOT_OPEN);
    return nullptr;
}

QarLink* CQar::CopyEntry(CQarInterface*, QarLink*, QarDirectory*, bool) {
    SetError(QAR_ERROR_NOT_OPEN);
    return nullptr;
}

QarDirectory* CQar::AddFolderFromDisk(const char*, const char*, bool, bool, QarProgressCallback) {
    SetError(QAR_ERROR_NOT_OPEN);
    return nullptr;
}

QarDirectory* CQar::AddFolderContents(const char*, const char*, bool, bool, QarProgressCallback) {
    SetError(QAR_ERROR_NOT_OPEN);
    return nullptr;
}

bool CQar::MergeDirectoryAs(CQarInterface*, QarDirectory*, QarDirectory*, bool, QarProgressCallback) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

bool CQar::MergeDirectory(CQarInterface*, QarDirectory*, QarDirectory*, bool, QarProgressCallback) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

bool CQar::ExtractFile(QarLink*, const char*) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

bool CQar::ExtractFileByPath(const char*, const char*) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

bool CQar::ExtractDirectoryByPath(const char*, const char*, QarProgressCallback) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

bool CQar::ExtractDirectoryContentsByPath(const char*, const char*, QarProgressCallback) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

void CQar::ExtractDirectory(const char*, QarDirectory*, QarProgressCallback) { SetError(QAR_ERROR_NOT_OPEN); }

void CQar::ExtractDirectoryContents(const char*, QarDirectory*, QarProgressCallback) {
    SetError(QAR_ERROR_NOT_OPEN);
}

bool CQar::ExportAllByKey(const char*) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

bool CQar::MergePackage(const char*, uint64_t, QarProgressCallback) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

bool CQar::EnumerateDirectory(const char*, QarEnumerateCallback, bool) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}

bool CQar::WriteKeyCatalogue(const char*, const char*) {
    SetError(QAR_ERROR_NOT_OPEN);
    return false;
}
