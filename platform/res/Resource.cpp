#include "platform/res/Resource.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::res {
namespace {

struct Entry {
    std::string type;
    int number;
    Bytes bytes;
    Backing backing;
};

// A function-local table: registrations run during static initialisation, in any order.
std::vector<Entry>& Table() {
    static std::vector<Entry> table;
    return table;
}

}  // namespace

std::optional<Bytes> Find(std::string_view type, int number) {
    for (const Entry& e : Table())
        if (e.number == number && e.type == type) return e.bytes;
    return std::nullopt;
}

void ReleaseResidentPages() {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (const Entry& e : Table()) {
        if (e.backing != Backing::ProgramFile) continue;
        const auto begin = reinterpret_cast<std::uintptr_t>(e.bytes.data());
        const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t last = (begin + e.bytes.size()) & ~(page - 1);
        // Only pages of this resource alone: nothing else in the program file is touched.
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

Registration::Registration(const char* type, int number, const unsigned char* begin, const unsigned char* end,
                           Backing backing) {
    Table().push_back({type, number, Bytes(begin, static_cast<std::size_t>(end - begin)), backing});
}

}  // namespace platform::res
