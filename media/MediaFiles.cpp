/*
 * Turns a media file's name into a folder by testing for the file itself in each candidate, so two
 * files may come from different folders. Nothing is cached: each call asks the disk again.
 */
#include "media/MediaFiles.h"

#include <filesystem>
#include <system_error>

#include "platform/win/Windows.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkingFolder = "./";
constexpr const char* kInstalledFolder = "../share/lumaris";   // relative to the executable's folder

fs::path ExecutableFolder() {
    char szPath[4096];
    const DWORD dwLength = GetModuleFileNameA(nullptr, szPath, sizeof szPath);
    // A result that fills the buffer means a cut-off path, so it counts as a failure; the empty
    // path makes FindMediaFolder skip both folders near the executable.
    if (dwLength == 0 || dwLength >= sizeof szPath) return {};
    return fs::path(szPath).parent_path();
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined count as absent instead of
    // throwing.
    return fs::is_regular_file(path, ec);
}

}  // namespace

std::string FindMediaFolder(const std::string& strFile) {
    if (IsFile(fs::path(kWorkingFolder) / strFile)) return kWorkingFolder;
    const fs::path exeFolder = ExecutableFolder();
    // With the executable in /opt/bin, the first candidate normalises to /opt/share/lumaris and
    // the second is /opt/bin.
    if (!exeFolder.empty())
        for (const fs::path& folder : {(exeFolder / kInstalledFolder).lexically_normal(), exeFolder})
            if (IsFile(folder / strFile)) return folder.string();
    return kWorkingFolder;
}

std::string FindMediaFile(const std::string& strFile) {
    const std::string strFolder = FindMediaFolder(strFile);
    return strFolder == kWorkingFolder ? strFolder + strFile : (fs::path(strFolder) / strFile).string();
}
