// The names the loaders turn into embedded resource numbers. Every comparison is whole and
// case-sensitive; a name outside a table is the caller's to read from disk (or, for meshes, to refuse).
// The numbers are those of resources/Catalogue.cmake.
#pragma once
#include <optional>
#include <span>
#include <string_view>

namespace platform::res {

// Resource types.
inline constexpr std::string_view kMesh = "X";         // X file, text or compressed binary
inline constexpr std::string_view kData = "RCDATA";    // a whole picture or cube-map file
inline constexpr std::string_view kBitmap = "BITMAP";  // packed DIB: info header, colour table, rows; no file header

struct NamedResource {
    std::string_view name;
    int number;
};

// Screen-image pictures, by file name without the directory.
inline constexpr NamedResource kScreenPictures[] = {
    {"stripe.jpg", 136}, {"border.jpg", 141}, {"tovik_load.jpg", 138}, {"lumaris2.png", 139}, {"white.jpg", 140},
};

// Mesh material textures, by the file-name part of the material's texture name: the sky-box faces.
inline constexpr NamedResource kMaterialTextures[] = {
    {"g_c00.png", 144}, {"g_c01.png", 145}, {"g_c02.png", 146}, {"g_c03.png", 147}, {"g_c04.png", 148}, {"g_c05.png", 143},
    {"c_c00.png", 151}, {"c_c01.png", 152}, {"c_c02.png", 153}, {"c_c03.png", 154}, {"c_c04.png", 155}, {"c_c05.png", 150},
};

// Bump and environment-cube textures of the effect-driven meshes, by the whole path as passed.
inline constexpr NamedResource kBumpTextures[] = {
    {"./data/FieldstoneBump.png", 132},
    {"./data/bumpmap.png", 135},
};
inline constexpr NamedResource kCubeTextures[] = {
    {"./data/grace_cross.dds", 133},
    {"./data/sunol_cubemap_blur.dds", 134},
};

// Meshes of the effect-driven objects, and which of them accepts each name.
enum MeshUser : unsigned { kTvCube = 1u, kReflective = 2u };
struct NamedMesh {
    std::string_view name;
    int number;
    unsigned users;  // MeshUser bits
};
inline constexpr NamedMesh kMeshes[] = {
    {"tvcube.x", 119, kTvCube | kReflective},
    {"box100.x", 121, kTvCube},
    {"hexagon_circle2.x", 122, kReflective},
    {"tvframe_7.x", 123, kReflective},
};

// Loaded by number: the two sky boxes and the setup dialog's picture.
inline constexpr int kSkyBoxSpace = 142;  // faces "g_c00.png"…"g_c05.png"
inline constexpr int kSkyBoxDusk = 149;   // faces "c_c00.png"…"c_c05.png"
inline constexpr int kSetupPicture = 118;

// The number a table gives `name`, or nothing when the name is not in it.
std::optional<int> Lookup(std::span<const NamedResource> table, std::string_view name);
// The mesh number for `name` when the object `user` accepts it.
std::optional<int> LookupMesh(std::string_view name, MeshUser user);

}  // namespace platform::res
