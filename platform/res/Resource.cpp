#include "platform/res/Resource.h"

#include <string>
#include <vector>

namespace platform::res {
namespace {

struct Entry {
    std::string type;
    int number;
    Bytes bytes;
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

Registration::Registration(const char* type, int number, const unsigned char* begin, const unsigned char* end) {
    Table().push_back({type, number, Bytes(begin, static_cast<std::size_t>(end - begin))});
}

}  // namespace platform::res
