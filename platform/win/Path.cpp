/*
 * Points into the given path at its last component; a trailing separator starts no new one, so
 * "a/b/" gives "b/".
 */
#include "platform/win/Windows.h"

LPSTR PathFindFileNameA(LPCSTR path) {
    if (!path) return nullptr;
    LPCSTR name = path;
    for (LPCSTR p = path; *p; ++p)
        if ((*p == '\\' || *p == '/' || *p == ':') && p[1]) name = p + 1;
    return const_cast<LPSTR>(name);
}
