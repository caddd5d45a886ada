// The context's compiled shaders and linked programs. Shaders are kept per source text and programs per
// pair of shaders for the context's life: several effects made from one text share them, and no name of a
// program in use is ever freed for another to reuse.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::gfx {

struct CompiledShader {
    GLuint shader = 0;   // 0 when it does not compile
    std::string log;     // the compiler's complaint
    std::vector<std::string> samplers;   // in the order of their units, where the source does not bind them
};

struct LinkedProgram {
    GLuint program = 0;  // 0 when it does not link
    std::string log;
};

// Which effect last sent its parameters to a program, and at which version of them.
struct UploadMark {
    const void* effect = nullptr;
    std::uint64_t version = 0;
};

class ProgramCache {
public:
    // `deleted` hears of every program the cache deletes (one that does not link).
    explicit ProgramCache(std::function<void(GLuint)> deleted) : m_deleted(std::move(deleted)) {}

    // Compiled on first use of the source.
    const CompiledShader& Shader(GLenum type, const std::string& source);
    // Linked on first use of the pair.
    const LinkedProgram& Link(GLuint vertexShader, GLuint fragmentShader);
    // The fixed-function program of a pair of state keys; `link` makes it on first use (0: it does not link).
    GLuint Fixed(std::uint64_t vsKey, std::uint64_t psKey, const std::function<GLuint()>& link);

    UploadMark& UploadMarkOf(GLuint program) { return m_uploads[program]; }
    // Versions never repeat: an effect made where a freed one lived never matches the other's marks.
    std::uint64_t NextParameterVersion() { return ++m_lastVersion; }
    // A deleted program's name may come back for another program, to which nothing was sent yet.
    void ProgramDeleted(GLuint program) { m_uploads.erase(program); }

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& k) const {
            return std::hash<std::uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
        }
    };

    std::function<void(GLuint)> m_deleted;
    std::unordered_map<std::string, CompiledShader> m_shaders;
    std::map<std::pair<GLuint, GLuint>, LinkedProgram> m_linked;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, GLuint, PairHash> m_fixed;
    std::unordered_map<GLuint, UploadMark> m_uploads;
    std::uint64_t m_lastVersion = 0;
};

}  // namespace platform::gfx
