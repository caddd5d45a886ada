// Embedded resources after their resident pages were given back: every byte still reads as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/res/Names.h"
#include "platform/res/Resource.h"

using namespace platform::res;

namespace {

TEST(ResourcePages, BytesReadTheSameAfterTheirPagesAreReleasedTwice) {
    std::vector<std::pair<std::string_view, int>> keys;
    for (const NamedResource& e : kScreenPictures) keys.emplace_back(kData, e.number);
    for (const NamedResource& e : kCubeTextures) keys.emplace_back(kData, e.number);
    for (const NamedMesh& m : kMeshes) keys.emplace_back(kMesh, m.number);
    keys.emplace_back(kBitmap, kSetupPicture);

    // Hashes the whole content, so a change in any byte is expected to show. std::hash is only
    // sure to repeat within one run, which is enough because both digests are taken in this
    // process.
    auto digest = [](Bytes b) {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    };
    // Filled in the order of `keys`, so before[i] belongs to keys[i]. A missing resource ends the
    // test here, before the loop below dereferences Find unchecked.
    std::vector<std::size_t> before;
    for (const auto& [type, number] : keys) {
        const auto bytes = Find(type, number);
        ASSERT_TRUE(bytes.has_value()) << type << " " << number;
        before.push_back(digest(*bytes));
    }
    // The digests of the first round read every byte back in, so the second release has resident
    // pages to give up again.
    for (int round = 0; round < 2; ++round) {
        ReleaseResidentPages();
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(digest(*Find(keys[i].first, keys[i].second)), before[i]) << keys[i].first << " " << keys[i].second;
    }
}

// A resource registered from ordinary memory (as tests embed their fixtures) keeps its bytes: giving its
// pages back would have them read as zeros.
TEST(ResourcePages, ResourcesInOrdinaryMemoryAreLeftAlone) {
    // Static because the registration gets bare pointers into this vector, which must outlive the
    // test body and never be resized.
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(64 * 1024);
        // The pattern is zero only once in 256 bytes (i = 73 gives 512, which wraps to 0), so a
        // zeroed block would differ in 65280 of its 65536 bytes.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 7 + 1);
        return b;
    }();
    static const Registration registration("TEST", 9401, bytes.data(), bytes.data() + bytes.size());
    ReleaseResidentPages();
    const auto found = Find("TEST", 9401);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), bytes.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) differing += (*found)[i] != static_cast<unsigned char>(i * 7 + 1);
    EXPECT_EQ(differing, 0u);
}

}  // namespace
