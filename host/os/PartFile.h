// An output that appears whole or not at all: it is written under a temporary name beside it (NAME.part,
// a file or a folder), locked (flock) while being written so that a second writer is refused at once, and
// renamed into place only when complete. A part left by a killed process holds no lock any more: the next
// writer takes it over. A target that exists and is no regular file or folder (a device, a FIFO) is
// written as it is: nothing can be renamed onto it.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace host::os {

class PartFile {
public:
    enum class Kind { File, Folder };

    // Claims `path` (a symbolic link: the file it leads to). Null with the reason in `error` when another
    // process is writing it or the part cannot be made.
    static std::unique_ptr<PartFile> Claim(const std::string& path, Kind kind, std::string* error);
    // Not committed: the part is removed.
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Where the output goes while being written: the part, or the target itself when it is written as it is.
    const std::string& WritePath() const { return m_writePath; }
    // The part file, open for writing and emptied; -1 for a folder or a target written as it is.
    int Descriptor() const { return m_fd; }
    // Puts the part in place: renamed onto the target, or for a folder into an existing target folder
    // entry by entry. False with the system's reason in `error`; the part is then removed.
    bool Commit(std::string* error);

private:
    PartFile() = default;
    void Release();

    Kind m_kind = Kind::File;
    std::string m_target, m_writePath;
    int m_fd = -1;              // the part's descriptor, which holds the lock
    bool m_direct = false;      // the target is written as it is
    bool m_done = false;        // committed or removed
};

// Writes `size` bytes to `path` through a part. False with errno set when it could not be written whole;
// the part is removed then.
bool WriteWhole(const std::string& path, const void* bytes, std::size_t size);

}  // namespace host::os
