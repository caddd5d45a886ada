/*
 * Checks that a path names a readable regular file and turns it into a URI, converting the wide
 * text to UTF-8 first because stat, access and GStreamer take byte strings. The output string is
 * written only on success.
 */
#include "platform/av/MediaFile.h"

#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::av {
namespace {

// Takes each wide character as one whole code point. U+00E9, for example, takes the two-byte
// branch and becomes C3 A9. The text must not be null.
std::string ToUtf8(LPCWSTR text) {
    std::string out;
    for (; *text; ++text) {
        const auto cp = static_cast<char32_t>(*text);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

HRESULT FileUri(LPCWSTR file, std::string& uri) {
    const std::string path = ToUtf8(file);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // ENOENT does not tell a missing file from a missing folder, so the parent is checked too.
        // A file directly under the root has an empty parent here and counts as a missing file.
        if (errno == ENOENT && path.find('/') != std::string::npos) {
            const std::string dir = path.substr(0, path.rfind('/'));
            struct stat dst {};
            if (!dir.empty() && stat(dir.c_str(), &dst) != 0) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        }
        if (errno == ENOENT) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        if (errno == ENOTDIR) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    // A folder also ends here, as access denied.
    if (!S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    gchar* u = gst_filename_to_uri(path.c_str(), nullptr);
    if (!u) return E_FAIL;
    uri = u;
    g_free(u);
    return S_OK;
}

}  // namespace platform::av
