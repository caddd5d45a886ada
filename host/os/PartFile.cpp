/*
 * Writes a file or folder under a locked temporary name and moves it to its real name only on
 * success. Claim resolves the target path, opens, locks and empties the part, and returns the
 * object that owns it. The caller writes through Descriptor or WritePath, then calls Commit.
 * Commit and the destructor both end in Release, which removes a part not marked done and drops
 * the lock by closing the descriptor. WriteWhole runs that sequence for one block of memory.
 */
#include "host/os/PartFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace host::os {
namespace {

namespace fs = std::filesystem;

std::string Reason(int error) { return std::strerror(error); }

// Compares device and inode, since a descriptor follows its file through a rename while the path
// may by then name another file or none. A failed stat counts as different.
bool SameFile(int fd, const std::string& path) {
    struct stat open {}, named {};
    return fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Moves every entry of `from` into the folder `to`, replacing what has the same name, then removes `from`.
bool MoveEntries(const std::string& from, const std::string& to, std::string* error) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const fs::path into = fs::path(to) / entry.path().filename();
        if (std::rename(entry.path().c_str(), into.c_str()) != 0) {
            *error = "can't move " + entry.path().string() + " to " + into.string() + ": " + Reason(errno);
            return false;
        }
    }
    // rmdir takes only an empty folder, so its success also shows that nothing was left behind.
    if (ec || rmdir(from.c_str()) != 0) {
        *error = "can't empty " + from + ": " + (ec ? ec.message() : Reason(errno));
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<PartFile> PartFile::Claim(const std::string& path, Kind kind, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::error_code ec;
    fs::path target(path);
    if (kind == Kind::Folder) {
        // "frames/" and "frames" are one folder, and "." is named by its full path, beside which its part lies.
        target = target.lexically_normal();
        // Normalising keeps a trailing slash: "frames/" has an empty file name, and its parent
        // path is "frames". Otherwise the part would be "frames/.part", inside the target.
        if (target.filename().empty()) target = target.parent_path();
        if (target.empty() || target.filename() == "." || target.filename() == "..") {
            target = fs::absolute(target.empty() ? fs::path(".") : target, ec).lexically_normal();
            if (target.filename().empty()) target = target.parent_path();
        }
    }
    // Renaming onto a link would replace the link itself, so the part is placed beside the file it
    // leads to.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    std::unique_ptr<PartFile> part(new PartFile());
    part->m_kind = kind;
    part->m_target = target.string();
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        part->m_direct = true;
        part->m_writePath = kind == Kind::Folder ? path : part->m_target;
        return part;
    }
    if (kind == Kind::File && fs::is_directory(status)) {
        errno = EISDIR;
        *error = Reason(EISDIR);
        return nullptr;
    }
    if (kind == Kind::Folder && fs::exists(status) && !fs::is_directory(status)) {
        errno = ENOTDIR;
        *error = Reason(ENOTDIR);
        return nullptr;
    }
    part->m_writePath = part->m_target + ".part";
    const char* name = part->m_writePath.c_str();
    // The part may be renamed into place between its opening and its locking: then it is opened afresh.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (kind == Kind::Folder) {
            // A folder that is there already may be a leftover or another writer's; the lock below
            // decides which.
            if (mkdir(name, 0777) != 0 && errno != EEXIST) break;
            part->m_fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            // No O_TRUNC here: until the lock is held, the bytes may belong to another writer.
            part->m_fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        }
        if (part->m_fd < 0) break;
        if (flock(part->m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            close(part->m_fd);
            part->m_fd = -1;
            part->m_done = true;   // not ours to remove
            errno = why == EWOULDBLOCK ? EBUSY : why;
            *error = why == EWOULDBLOCK ? "another process is writing it (" + part->m_writePath + " is locked)" : Reason(why);
            return nullptr;
        }
        // Suppose another writer renames its part into place after this open: the lock then
        // succeeds on the finished output, and emptying that would destroy it.
        if (SameFile(part->m_fd, part->m_writePath)) break;
        close(part->m_fd);
        part->m_fd = -1;
    }
    if (part->m_fd < 0) {
        const int why = errno;
        // Without the lock, whatever has this name may be another writer's, so Release must leave
        // it.
        part->m_done = true;
        *error = "can't make " + part->m_writePath + ": " + Reason(why);
        errno = why;
        return nullptr;
    }
    // What a killed writer left in the part is no part of this output.
    bool emptied = true;
    if (kind == Kind::File) {
        emptied = ftruncate(part->m_fd, 0) == 0;
    } else {
        // Only the contents go: the lock sits on this folder's inode, so the folder itself has to
        // stay.
        for (const fs::directory_entry& entry : fs::directory_iterator(part->m_writePath, ec))
            if (fs::remove_all(entry.path(), ec) == static_cast<std::uintmax_t>(-1) || ec) emptied = false;
        if (ec) emptied = false;
    }
    if (!emptied) {
        const int why = errno;
        *error = "can't empty " + part->m_writePath + ": " + Reason(why);
        return nullptr;   // the destructor removes what it can
    }
    return part;
}

PartFile::~PartFile() { Release(); }

void PartFile::Release() {
    // Removal comes before the close: once the lock is gone, another writer could claim the part
    // and lose it here.
    if (!m_done && !m_direct) {
        std::error_code ec;
        if (m_kind == Kind::File)
            unlink(m_writePath.c_str());
        else
            fs::remove_all(m_writePath, ec);
    }
    m_done = true;
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool PartFile::Commit(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (m_done) return false;
    if (m_direct) {
        m_done = true;
        return true;
    }
    // A folder that is there already keeps its own inode, owner and other files: it takes the part's
    // entries one by one.
    std::error_code ec;
    bool placed = false;
    if (m_kind == Kind::Folder && fs::is_directory(m_target, ec)) {
        placed = MoveEntries(m_writePath, m_target, error);
    } else {
        placed = std::rename(m_writePath.c_str(), m_target.c_str()) == 0;
        if (!placed) *error = "can't rename " + m_writePath + " to " + m_target + ": " + Reason(errno);
    }
    const int why = errno;
    // Set before Release, which then only closes the descriptor.
    if (placed) m_done = true;
    Release();
    errno = why;
    return placed;
}

bool WriteWhole(const std::string& path, const void* bytes, std::size_t size) {
    std::unique_ptr<PartFile> part = PartFile::Claim(path, PartFile::Kind::File, nullptr);
    if (!part) return false;
    int fd = part->Descriptor();
    // A descriptor from the part is closed by Release; one opened here, for a target written as it
    // is, must be closed here.
    const bool own = fd < 0;
    if (own) fd = open(part->WritePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const auto* at = static_cast<const unsigned char*>(bytes);
    std::size_t left = size;
    while (left > 0) {
        // write may take less than asked: of 10 bytes it may take 6, and the next turn offers the
        // remaining 4.
        const ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A return of zero sets no errno, so a full disk is reported.
            const int why = n < 0 ? errno : ENOSPC;
            if (own) close(fd);
            errno = why;
            return false;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (own && close(fd) != 0) return false;
    std::string error;
    if (!part->Commit(&error)) {
        if (errno == 0) errno = EIO;
        return false;
    }
    return true;
}

}  // namespace host::os
