#include "web/EmbeddedFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/res/Resource.h"

namespace web {

EmbeddedFile::EmbeddedFile(const char* type, int number, const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A build that lost a resource would fail far from here, with a less plain message.
        std::fprintf(stderr, "lumaris: the embedded resource %s %d is missing from %s\n", type, number, path);
        std::abort();
    }
    m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    m_bytes.push_back(0);   // as natively, one zero byte after the data
    platform::res::Registration(type, number, m_bytes.data(), m_bytes.data() + m_bytes.size() - 1);
}

}  // namespace web
