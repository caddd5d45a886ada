/*
 * Linear searches over constant tables that turn names into resource numbers.
 */
#include "platform/res/Names.h"

namespace platform::res {

std::optional<int> Lookup(std::span<const NamedResource> table, std::string_view name) {
    for (const NamedResource& entry : table)
        if (entry.name == name) return entry.number;
    return std::nullopt;
}

std::optional<int> LookupMesh(std::string_view name, MeshUser user) {
    // The name alone is not enough: box100.x asked for with kReflective yields nothing.
    for (const NamedMesh& mesh : kMeshes)
        if (mesh.name == name && (mesh.users & user)) return mesh.number;
    return std::nullopt;
}

}  // namespace platform::res
