// The browser's video reading, built natively: the AVI index (frames, their times, files cut short, files
// refused and why, nothing read outside the bytes) and the MJPEG frames decoded with stb_image into the
// video graph's bottom-up BGR frame, held against what the native graph (GStreamer) gives for the same file.
#include <gtest/gtest.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/av/AviIndex.h"
#include "platform/av/JpegFrame.h"
#include "tools/kit/Avi.h"

namespace {

using platform::av::AviIndex;
using Bytes = std::vector<std::uint8_t>;

kit::Image Solid(int w, int h, kit::Rgb c) { return kit::Image(w, h, c); }

// Keeps the JPEG bytes beside the finished file, so that a test can hold each frame the index
// finds against what was written, byte for byte.
struct Written {
    Bytes file;
    std::vector<Bytes> jpegs;
};

// Three frames of 32 x 16 at 10 fps, each a colour of its own, with a sound track between them.
Written ThreeFrames() {
    Written w;
    kit::AviWriter avi(32, 16, 10, 8000);
    const kit::Rgb colours[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const kit::Rgb& c : colours) {
        w.jpegs.push_back(kit::EncodeJpeg(Solid(32, 16, c), 90));
        // Silent samples go in with each picture, so the movi list holds chunks that are not video
        // and the index has to pass over them.
        avi.AddFrame(w.jpegs.back(), std::vector<std::int16_t>(800, 0));
    }
    w.file = avi.Finish();
    return w;
}

// Matches raw bytes and knows nothing of chunks, so callers pass a start position to get past
// earlier occurrences of a tag. Returns npos when the text is not there.
std::size_t Find(const Bytes& b, const char* text, std::size_t from = 0) {
    const std::size_t n = std::strlen(text);
    for (std::size_t i = from; i + n <= b.size(); ++i)
        if (std::memcmp(b.data() + i, text, n) == 0) return i;
    return std::string::npos;
}

// AVI numbers are little-endian: 0x01020304 is stored as 04 03 02 01. The caller sees to it that
// four bytes exist at the offset.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const Bytes& b, std::size_t at) {
    // The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24
    // would not fit in an int. The lower three bytes cannot reach the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The copy is freed on return, so callers ask the index only for counts, offsets and sizes
// afterwards, and compare those with their own bytes. Empty input is passed as a null pointer with
// size 0.
std::string ReadInto(AviIndex& index, const Bytes& bytes) {
    // A copy of exactly the bytes: a read past them lands outside the allocation, where the sanitizers look.
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    return index.Read(bytes.empty() ? nullptr : exact.get(), bytes.size());
}

TEST(AviIndexTest, TheVideoStreamsFramesAreFoundThroughTheIndex) {
    const Written w = ThreeFrames();
    AviIndex index;
    ASSERT_EQ(index.Read(w.file.data(), w.file.size()), "");
    EXPECT_EQ(index.Width(), 32);
    EXPECT_EQ(index.Height(), 16);
    EXPECT_EQ(index.Compression(), platform::av::FourCc("MJPG"));
    EXPECT_EQ(index.Rate(), 10u);
    EXPECT_EQ(index.Scale(), 1u);
    ASSERT_EQ(index.Frames(), 3u);   // the sound's chunks are not frames
    for (std::size_t i = 0; i < 3; ++i) {
        const AviIndex::Frame& f = index.At(i);
        ASSERT_EQ(f.size, w.jpegs[i].size()) << i;
        // The offset must point at the JPEG data itself, past the chunk's 8 bytes of tag and size;
        // otherwise this comparison fails on the first byte.
        EXPECT_TRUE(std::equal(w.jpegs[i].begin(), w.jpegs[i].end(), w.file.begin() + static_cast<long>(f.offset))) << i;
    }
    // Three frames at 10 per second last 0.3 s, which is 3,000,000 units of 100 ns.
    EXPECT_EQ(index.Duration(), 3'000'000);
}

TEST(AviIndexTest, OffsetsFromTheFilesStartAreTakenAsWell) {
    Written w = ThreeFrames();
    const std::size_t movi = Find(w.file, "movi");
    const std::size_t idx1 = Find(w.file, "idx1", movi);
    ASSERT_NE(idx1, std::string::npos);
    // An idx1 entry has 16 bytes: tag, flags, offset, size. The entries begin 8 bytes after the
    // chunk's tag, and the offset is 8 bytes into each. Adding the position of "movi" turns
    // offsets counted from there into offsets from the file's start. The loop runs to the end of
    // the file, so it takes idx1 to be the last chunk.
    for (std::size_t at = idx1 + 8; at + 16 <= w.file.size(); at += 16) Put32(w.file, at + 8, Get32(w.file, at + 8) + static_cast<std::uint32_t>(movi));
    AviIndex index;
    ASSERT_EQ(index.Read(w.file.data(), w.file.size()), "");
    ASSERT_EQ(index.Frames(), 3u);
    EXPECT_EQ(index.At(2).size, w.jpegs[2].size());
    EXPECT_EQ(std::memcmp(w.file.data() + index.At(2).offset, w.jpegs[2].data(), w.jpegs[2].size()), 0);
}

TEST(AviIndexTest, AFileCutShortKeepsItsWholeFrames) {
    const Written w = ThreeFrames();
    const std::size_t idx1 = Find(w.file, "idx1", Find(w.file, "movi"));
    // Each search starts 4 bytes after the last match, so it steps over the tag just found.
    // Starting at movi makes the third match the third frame's chunk, since the index repeats the
    // same tags only after the frames.
    const std::size_t third = Find(w.file, "00dc", Find(w.file, "00dc", Find(w.file, "00dc", Find(w.file, "movi")) + 4) + 4);
    struct Case {
        const char* what;
        std::size_t keep;
        std::size_t frames;
    };
    // Every cut falls at or before idx1, so the frames can only be found by walking the chunks in
    // movi. A frame counts only when all its data is present: a tag and size with no data behind
    // them, or a tag alone, add nothing.
    const Case cases[] = {
        {"no index", idx1, 3},
        {"half the last frame", third + 8 + w.jpegs[2].size() / 2, 2},
        {"the last frame's header only", third + 8, 2},
        {"half the last frame's header", third + 4, 2},
    };
    for (const Case& c : cases) {
        AviIndex index;
        // A shortened file is accepted even though the sizes in its RIFF and movi headers still
        // claim the full length.
        ASSERT_EQ(ReadInto(index, Bytes(w.file.begin(), w.file.begin() + static_cast<long>(c.keep))), "") << c.what;
        EXPECT_EQ(index.Frames(), c.frames) << c.what;
        EXPECT_EQ(index.At(1).size, w.jpegs[1].size()) << c.what;
    }
}

TEST(AviIndexTest, TheFrameOnShowIsTheLastToStartByThatTime) {
    struct Case {
        std::uint32_t rate, scale;
        std::int64_t time;   // 100 ns
        std::size_t frame;
    };
    // Times before the start give frame 0 and times past the end give the last frame. At
    // 30000/1001, frame 1 starts at 333,666 units and frame 2 at 667,333 (66,733,333 ns rounded
    // down), so one unit less still shows the frame before.
    const Case cases[] = {
        {100'000'000, 1, 0, 2},   // every frame starts within the first 100 ns: the last of them is on show
        {10, 1, -5, 0},          {10, 1, 0, 0},           {10, 1, 999'999, 0},   {10, 1, 1'000'000, 1},
        {10, 1, 2'999'999, 2},   {10, 1, 3'000'000, 2},   {10, 1, INT64_MAX / 200, 2},
        {30000, 1001, 333'666, 1}, {30000, 1001, 333'665, 0}, {30000, 1001, 667'333, 2}, {30000, 1001, 667'332, 1},
    };
    Written w = ThreeFrames();
    const std::size_t strh = Find(w.file, "vids");   // the stream header's type; scale and rate follow
    for (const Case& c : cases) {
        // In an AVI stream header the scale lies 20 bytes after the type and the rate 24 bytes
        // after it; rate divided by scale is the frames per second. The file is patched in place,
        // so each case overwrites the one before.
        Put32(w.file, strh + 20, c.scale);
        Put32(w.file, strh + 24, c.rate);
        AviIndex index;
        ASSERT_EQ(index.Read(w.file.data(), w.file.size()), "");
        EXPECT_EQ(index.FrameAt(c.time), c.frame) << c.rate << "/" << c.scale << " at " << c.time;
    }
    // Stamped as a demuxer does: to the ns, rounded down (frame 1 at 30000/1001 is 33 366 666 ns).
    AviIndex index;
    // The file still carries the last case's 30000/1001.
    ASSERT_EQ(index.Read(w.file.data(), w.file.size()), "");
    EXPECT_EQ(index.FrameStart(1), 333'666);
    // Taken over the whole length, 3 * 1001 / 30000 s is 0.1001 s. Adding up three rounded starts
    // would give 1,000,998.
    EXPECT_EQ(index.Duration(), 1'001'000);
}

TEST(AviIndexTest, BrokenFilesAreRefusedWithTheReason) {
    const Written w = ThreeFrames();
    // Swaps a four-letter tag and leaves all sizes as they were, so the rest of the file keeps its
    // layout. Without the last argument only the first occurrence changes; with it, the tags in
    // both movi and idx1 do.
    const auto renamed = [&w](const char* from, const char* to, bool all = false) {
        Bytes b = w.file;
        for (std::size_t at = Find(b, from); at != std::string::npos; at = all ? Find(b, from, at + 4) : std::string::npos)
            std::memcpy(b.data() + at, to, 4);
        return b;
    };
    // The offset counts from the tag: 4 is the chunk's size field and 8 the first byte of its
    // data. In the video's strf the width is therefore at 8 + 4 and the height at 8 + 8.
    const auto patched = [&w](const char* after, std::size_t offset, std::uint32_t value) {
        Bytes b = w.file;
        Put32(b, Find(b, after) + offset, value);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;
    };
    // The frame rate is stated twice in an AVI, as rate over scale in the stream header and as
    // microseconds per frame at the start of avih, so that case clears both. The headers-only file
    // is cut 8 bytes before "movi" to remove the LIST tag and size in front of it as well.
    const Case cases[] = {
        {"empty", {}, "too short for an AVI file"},
        {"a RIFF header alone", Bytes(w.file.begin(), w.file.begin() + 11), "too short for an AVI file"},
        {"a WAVE file", renamed("AVI ", "WAVE"), "not an AVI file"},
        {"garbage", Bytes(4000, 0x5A), "not an AVI file"},
        {"no header list", renamed("hdrl", "hdrX"), "no header list"},
        {"sound only", renamed("vids", "txts"), "no video stream"},
        {"no width", patched("strf", 8 + 4, 0), "the video's size is out of range: 0 x 16"},
        {"a huge height", patched("strf", 8 + 8, 100000), "the video's size is out of range: 32 x 100000"},
        {"no frame rate", [&] { Bytes b = patched("vids", 24, 0); Put32(b, Find(b, "avih") + 8, 0); return b; }(), "no frame rate"},
        {"the header list's size past the end", patched("LIST", 4, 0x7FFFFFF0), "the header list runs past the end of the file"},
        {"a stream header past its list", patched("strh", 4, 0x10000), "a stream header runs past its list"},
        {"a chunk past the header list", patched("avih", 4, 0x10000), "a header chunk runs past its list"},
        {"the headers alone", Bytes(w.file.begin(), w.file.begin() + static_cast<long>(Find(w.file, "movi") - 8)), "no movi list"},
        {"no video chunks", renamed("00dc", "00xx", true), "no video frames"},
    };
    for (const Case& c : cases) {
        AviIndex index;
        EXPECT_EQ(ReadInto(index, c.bytes), c.reason) << c.what;
        EXPECT_EQ(index.Frames(), 0u) << c.what;
    }
}

TEST(AviIndexTest, NoCutOrDamagedByteMakesAFrameReachOutsideTheBytes) {
    const Written w = ThreeFrames();
    // The offset is tested first so that the subtraction cannot wrap below zero. Comparing the
    // size with what is left also avoids adding offset and size, which could overflow.
    const auto inside = [](const AviIndex& index, std::size_t size) {
        for (std::size_t i = 0; i < index.Frames(); ++i)
            if (index.At(i).offset > size || index.At(i).size > size - index.At(i).offset) return false;
        return true;
    };
    for (std::size_t keep = 0; keep <= w.file.size(); ++keep) {
        AviIndex index;
        // The reason is ignored: a cut file may be refused or read in part, as long as no frame it
        // reports leaves the bytes.
        ReadInto(index, Bytes(w.file.begin(), w.file.begin() + static_cast<long>(keep)));
        ASSERT_TRUE(inside(index, keep)) << "cut at " << keep;
    }
    for (std::size_t at = 0; at < w.file.size(); ++at) {
        // In a size or offset field these values give small numbers, numbers with the sign bit
        // set, and very large positive ones. Each run damages one byte of a fresh copy.
        for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
            Bytes b = w.file;
            b[at] = value;
            AviIndex index;
            ReadInto(index, b);
            ASSERT_TRUE(inside(index, b.size())) << "byte " << at << " = " << int(value);
        }
    }
}

TEST(JpegFrameTest, AFrameLandsBottomUpInBgrWithItsRowsPadding) {
    kit::Image picture(30, 16, kit::Rgb(1, 0, 0));   // red above, blue below
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 30; ++x) picture.At(x, y) = kit::Rgb(0, 0, 1);
    const Bytes jpeg = kit::EncodeJpeg(picture, 95);
    const int pitch = 92;   // 30 * 3 rounded up to 4
    // The filler value makes any byte the decoder leaves untouched recognisable, which the padding
    // check below relies on.
    Bytes out(static_cast<std::size_t>(pitch) * 16, 0xEE);
    ASSERT_EQ(platform::av::DecodeJpegFrame(jpeg.data(), jpeg.size(), 30, 16, pitch, out.data()), "");
    // JPEG is lossy, so each channel may be off by up to 8.
    const auto near = [](const std::uint8_t* px, int b, int g, int r) {
        return std::abs(px[0] - b) <= 8 && std::abs(px[1] - g) <= 8 && std::abs(px[2] - r) <= 8;
    };
    EXPECT_TRUE(near(&out[0], 255, 0, 0)) << "the first row is the picture's bottom, blue";
    EXPECT_TRUE(near(&out[15 * pitch + 29 * 3], 0, 0, 255)) << "the last row is the picture's top, red";
    // The pixels of a row fill bytes 0 to 89; bytes 90 and 91 are padding and must keep the
    // filler.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(out[y * pitch + 90], 0xEE) << y;
        EXPECT_EQ(out[y * pitch + 91], 0xEE) << y;
    }
}

TEST(JpegFrameTest, AFrameThatDoesNotFitIsRefusedAndLeavesTheFrameAlone) {
    const Bytes jpeg = kit::EncodeJpeg(kit::Image(32, 16, kit::Rgb(0.5f)), 90);
    const Bytes garbage(300, 0x33);
    struct Case {
        const char* what;
        const Bytes* bytes;
        std::size_t size;
        int width;
        std::string reasonStart;
    };
    // The size is given apart from the bytes, so one good JPEG also serves as the empty and the
    // cut frame. Its first 40 bytes cannot hold even one quantisation table.
    const Case cases[] = {
        {"empty", &jpeg, 0, 32, "an empty frame"},
        {"garbage", &garbage, garbage.size(), 32, "the frame does not decode: "},
        {"cut short", &jpeg, 40, 32, "the frame does not decode: "},
        {"another size", &jpeg, jpeg.size(), 16, "the frame is 32 x 16, the video 16 x 16"},
    };
    for (const Case& c : cases) {
        Bytes out(32 * 3 * 16, 0xEE);
        const std::string why = platform::av::DecodeJpegFrame(c.bytes->data(), c.size, c.width, 16, c.width * 3, out.data());
        // Only the start is compared, because the rest of a decoding failure is the decoder's own
        // wording.
        EXPECT_EQ(why.rfind(c.reasonStart, 0), 0u) << c.what << ": " << why;
        EXPECT_EQ(out, Bytes(32 * 3 * 16, 0xEE)) << c.what;
    }
}

// The production's video through both decoders: GStreamer's chain as the native graph builds it
// (uridecodebin, videoconvert to BGR) and stb_image. They are different decoders (libjpeg-turbo's IDCT
// and GStreamer's chroma upsampling and colour matrix against stb_image's): the frames are close, not the
// same bytes; each of stb_image's frames is nearest to GStreamer's frame of the same number.
TEST(JpegFrameTest, TheProductionsFramesAreCloseToTheNativeGraphsFrames) {
    // The video is looked up beside the test program, so the working directory does not matter.
    const std::string path = (std::filesystem::path(testing::internal::GetArgvs()[0]).parent_path() / "fight1.avi").string();
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AviIndex index;
    ASSERT_EQ(index.Read(file.data(), file.size()), "");
    // Rounds a row up to a multiple of 4 bytes: a width of 30 gives 90, then 93 with its low two
    // bits cleared, which is 92.
    const int w = index.Width(), h = index.Height(), pitch = (w * 3 + 3) & ~3;

    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    // The file URI needs an absolute path. With sync=false the sink hands frames over as soon as
    // they are decoded, without waiting for their display time.
    GstElement* pipeline = gst_parse_launch(("uridecodebin uri=file://" + std::filesystem::absolute(path).string() +
                                             " caps=video/x-raw(ANY) ! videoconvert ! video/x-raw,format=BGR ! "
                                             "appsink name=sink sync=false").c_str(), &error);
    ASSERT_TRUE(pipeline) << (error ? error->message : "");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    constexpr int kFrames = 8;
    std::vector<Bytes> native;
    for (int i = 0; i < kFrames; ++i) {
        // Gives null at the end of the stream or after 10 s without a frame. The loop then stops,
        // and the count checked after the pipeline is torn down reports the shortage.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        if (!sample) break;
        GstVideoInfo info;
        GstVideoFrame frame;
        ASSERT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(sample)));
        ASSERT_TRUE(gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ));
        Bytes bottomUp(static_cast<std::size_t>(pitch) * h, 0);
        const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        // GStreamer's rows run top to bottom with a stride of their own, so they are copied one at
        // a time into the opposite order that DecodeJpegFrame writes.
        for (int y = 0; y < h; ++y)
            std::memcpy(&bottomUp[static_cast<std::size_t>(h - 1 - y) * pitch], src + y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                        static_cast<std::size_t>(w) * 3);
        native.push_back(std::move(bottomUp));
        gst_video_frame_unmap(&frame);
        gst_sample_unref(sample);
    }
    // A pipeline must be back in the NULL state before its last reference goes. The sink is
    // released separately because looking it up by name returned a reference of its own.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    ASSERT_EQ(native.size(), static_cast<std::size_t>(kFrames));

    // Averages the absolute difference over the colour bytes, on a scale of 0 to 255, and leaves
    // out the row padding.
    const auto meanDifference = [&](const Bytes& a, const Bytes& b) {
        long sum = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) sum += std::abs(a[y * pitch + x] - b[y * pitch + x]);
        return static_cast<double>(sum) / (w * h * 3);
    };
    for (int i = 0; i < kFrames; ++i) {
        Bytes mine(static_cast<std::size_t>(pitch) * h, 0);
        ASSERT_EQ(platform::av::DecodeJpegFrame(file.data() + index.At(i).offset, index.At(i).size, w, h, pitch, mine.data()), "");
        const double same = meanDifference(mine, native[i]);
        EXPECT_LT(same, 3.0) << "frame " << i;
        // Comparing with the neighbouring frames catches an index that is off by one, which the
        // limit of 3.0 alone could miss when successive pictures look alike. The first and last
        // frames have only one neighbour here.
        if (i > 0) {
            EXPECT_LT(same, meanDifference(mine, native[i - 1])) << "frame " << i;
        }
        if (i + 1 < kFrames) {
            EXPECT_LT(same, meanDifference(mine, native[i + 1])) << "frame " << i;
        }
        // Stores the measured difference in the test's report, so a drift towards the limit can be
        // seen while the test still passes.
        RecordProperty("frame" + std::to_string(i) + "_mean_difference", std::to_string(same));
    }
}

}  // namespace
