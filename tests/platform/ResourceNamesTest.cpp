// The name-to-number tables: exact, case-sensitive lookups, and every number they give is carried by the
// program with the type its loader asks for.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/res/Names.h"
#include "platform/res/Resource.h"

using namespace platform::res;

namespace {

// One lookup and its outcome. `table` only labels a failure, `entries` views a table without
// owning it, and std::nullopt in `expected` means the name must be refused.
struct LookupCase {
    const char* table;
    std::span<const NamedResource> entries;
    std::string name;
    std::optional<int> expected;
};

TEST(ResourceNames, LookupIsWholeAndCaseSensitive) {
    // Most refused rows spoil a name in one way: a capital, an added or dropped folder, a cut
    // ending. Paths are compared as plain text, so "./data/bumpmap.png" gives 135 while
    // "data/bumpmap.png" gives nothing.
    const LookupCase cases[] = {
        {"screen", kScreenPictures, "tovik_load.jpg", 138},
        {"screen", kScreenPictures, "lumaris2.png", 139},
        {"screen", kScreenPictures, "white.jpg", 140},
        {"screen", kScreenPictures, "Stripe.jpg", std::nullopt},
        {"screen", kScreenPictures, "./data/stripe.jpg", std::nullopt},
        {"screen", kScreenPictures, "stripe.jp", std::nullopt},
        {"material", kMaterialTextures, "g_c05.png", 143},
        {"material", kMaterialTextures, "g_c00.png", 144},
        {"material", kMaterialTextures, "c_c05.png", 150},
        {"material", kMaterialTextures, "c_c04.png", 155},
        {"material", kMaterialTextures, "G_C01.png", std::nullopt},
        {"material", kMaterialTextures, "textures\\g_c01.png", std::nullopt},
        {"bump", kBumpTextures, "./data/FieldstoneBump.png", 132},
        {"bump", kBumpTextures, "./data/bumpmap.png", 135},
        {"bump", kBumpTextures, "FieldstoneBump.png", std::nullopt},
        {"bump", kBumpTextures, "data/bumpmap.png", std::nullopt},
        {"cube", kCubeTextures, "./data/grace_cross.dds", 133},
        {"cube", kCubeTextures, "./data/sunol_cubemap_blur.dds", 134},
        {"cube", kCubeTextures, "./data/Grace_cross.dds", std::nullopt},
    };
    for (const LookupCase& c : cases) EXPECT_EQ(Lookup(c.entries, c.name), c.expected) << c.table << " table, name " << c.name;
}

// The answer depends on the asking object as well as the name: box100.x is 121 for kTvCube and
// nothing for kReflective, whereas tvcube.x is 119 for both.
TEST(ResourceNames, EachObjectAcceptsOnlyItsMeshes) {
    struct Case {
        const char* name;
        MeshUser user;
        std::optional<int> expected;
    } cases[] = {
        {"tvcube.x", kTvCube, 119},           {"tvcube.x", kReflective, 119},
        {"box100.x", kTvCube, 121},           {"box100.x", kReflective, std::nullopt},
        {"hexagon_circle2.x", kReflective, 122}, {"hexagon_circle2.x", kTvCube, std::nullopt},
        {"tvframe_7.x", kReflective, 123},    {"tvframe_7.x", kTvCube, std::nullopt},
        {"Box100.x", kTvCube, std::nullopt},  {"tvcube", kTvCube, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LookupMesh(c.name, c.user), c.expected) << c.name << " for user " << c.user;
}

TEST(ResourceNames, EveryNumberIsEmbeddedWithItsLoadersType) {
    // A failed ASSERT_TRUE returns from this lambda only. The missing resource is therefore never
    // dereferenced, and the loops below still go on to the remaining ones.
    auto check = [](std::string_view type, int number, std::string_view what) {
        const auto bytes = Find(type, number);
        ASSERT_TRUE(bytes.has_value()) << what << ": no " << type << " resource " << number;
        EXPECT_GT(bytes->size(), 64u) << what << ": resource " << number << " is nearly empty";
    };
    // Spans give the four arrays one common type, so a single loop can walk them whatever their
    // lengths. The meshes have an entry type of their own and are looked up under kMesh.
    for (auto table : {std::span<const NamedResource>(kScreenPictures), std::span<const NamedResource>(kMaterialTextures),
                       std::span<const NamedResource>(kBumpTextures), std::span<const NamedResource>(kCubeTextures)})
        for (const NamedResource& e : table) check(kData, e.number, e.name);
    for (const NamedMesh& m : kMeshes) check(kMesh, m.number, m.name);
    // These three are asked for by constant and not through the tables walked above, so they need
    // checks of their own.
    check(kMesh, kSkyBoxSpace, "space sky box");
    check(kMesh, kSkyBoxDusk, "dusk sky box");
    check(kBitmap, kSetupPicture, "setup picture");
    // Types are part of the key: a picture is not found as a mesh.
    EXPECT_FALSE(Find(kMesh, 139).has_value());
}

// Starting j at i + 1 compares each pair once and never an entry with itself; twelve entries make
// 66 comparisons.
TEST(ResourceNames, TablesGiveDistinctNumbers) {
    // Twelve faces, twelve different pictures.
    for (std::size_t i = 0; i < std::size(kMaterialTextures); ++i)
        for (std::size_t j = i + 1; j < std::size(kMaterialTextures); ++j)
            EXPECT_NE(kMaterialTextures[i].number, kMaterialTextures[j].number) << kMaterialTextures[i].name << " and " << kMaterialTextures[j].name;
}

}  // namespace
