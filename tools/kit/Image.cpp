/*
 * Resamples and blurs float pictures, reduces them to palettes and encodes the result as PNG or
 * bitmap bytes in memory. Quantize builds a palette from a colour histogram and hands it to
 * MapToPalette, whose Indexed result feeds either EncodePngIndexed or EncodeBmpIndexed. Both PNG
 * encoders share Png, which filters the rows, compresses them and wraps them in chunks. File
 * access is kept to WriteFile and ReadFile.
 */
#include "tools/kit/Image.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kit {

Rgb Image::Sample(float x, float y, bool wrap) const {
    // Moves to a grid where pixel centres are whole numbers: x = 2.5 gives pixel 2 alone, while x
    // = 0.25 gives x0 = -1 and fx = 0.75. floor is needed because a plain cast would turn -0.25
    // into 0.
    x -= 0.5f;
    y -= 0.5f;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto fetch = [&](int px, int py) {
        if (wrap) {
            // The remainder of a negative number is negative in C++, so the size is added before a
            // second remainder: for width 4, -1 becomes 3.
            px = ((px % m_w) + m_w) % m_w;
            py = ((py % m_h) + m_h) % m_h;
        } else {
            px = std::clamp(px, 0, m_w - 1);
            py = std::clamp(py, 0, m_h - 1);
        }
        return At(px, py);
    };
    const Rgb top = Mix(fetch(x0, y0), fetch(x0 + 1, y0), fx);
    const Rgb bottom = Mix(fetch(x0, y0 + 1), fetch(x0 + 1, y0 + 1), fx);
    return Mix(top, bottom, fy);
}

Image Downsample(const Image& src) {
    const int w = std::max(1, src.Width() / 2), h = std::max(1, src.Height() / 2);
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            int n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // The limit matters just for a side of length 1, whose pixels then count
                    // twice. Other odd sides lose their last row or column: width 5 gives 2
                    // columns made from 0 to 3.
                    const int sx = std::min(2 * x + dx, src.Width() - 1), sy = std::min(2 * y + dy, src.Height() - 1);
                    sum += src.At(sx, sy);
                    ++n;
                }
            out.At(x, y) = sum * (1.0f / n);
        }
    return out;
}

Image Resize(const Image& src, int w, int h) {
    Image out(w, h);
    // Shrinking by more than two: halve first so every source pixel counts.
    Image base = src;
    while (base.Width() >= 2 * w && base.Height() >= 2 * h) base = Downsample(base);
    const float sx = static_cast<float>(base.Width()) / w, sy = static_cast<float>(base.Height()) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.At(x, y) = base.Sample((x + 0.5f) * sx, (y + 0.5f) * sy);
    return out;
}

Image Blur(const Image& src, float radius, bool wrap) {
    // The lower bound keeps a radius of 0 from dividing by zero; the kernel then has a single
    // weight and the picture comes out unchanged. For larger radii the reach r is three sigma:
    // radius 4 gives sigma 2 and 13 weights.
    const float sigma = std::max(0.3f, radius * 0.5f);
    const int r = static_cast<int>(std::ceil(radius * 1.5f));
    std::vector<float> k(2 * r + 1);
    float total = 0;
    for (int i = -r; i <= r; ++i) total += k[i + r] = std::exp(-0.5f * i * i / (sigma * sigma));
    for (float& v : k) v /= total;
    const int w = src.Width(), h = src.Height();
    auto index = [&](int i, int n) { return wrap ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); };
    Image tmp(w, h), out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb s;
            for (int i = -r; i <= r; ++i) s += src.At(index(x + i, w), y) * k[i + r];
            tmp.At(x, y) = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb s;
            for (int i = -r; i <= r; ++i) s += tmp.At(x, index(y + i, h)) * k[i + r];
            out.At(x, y) = s;
        }
    return out;
}

Bytes ToRgb8(const Image& img) {
    Bytes out;
    out.reserve(img.Pixels().size() * 3);
    for (const Rgb& p : img.Pixels()) {
        out.push_back(ToByte(p.r));
        out.push_back(ToByte(p.g));
        out.push_back(ToByte(p.b));
    }
    return out;
}

// ---- palettes ----

namespace {

struct Box {
    std::vector<int> bins;  // histogram bins (5 bits per channel) inside the box
    long long count = 0;
};

// Extracts channel c (0 red, 1 green, 2 blue) from a bin packed as r << 10 | g << 5 | b: bin 3423
// holds 3, 10 and 31.
int Channel(int bin, int c) { return (bin >> (10 - 5 * c)) & 31; }

}  // namespace

// The palette needs between 1 and 256 entries, since indices are stored as bytes and dithering
// reads the chosen colour back.
Indexed MapToPalette(const Image& img, const Palette& palette, bool dither) {
    Indexed out;
    out.width = img.Width();
    out.height = img.Height();
    out.palette = palette;
    out.index.resize(static_cast<std::size_t>(out.width) * out.height);
    // Nearest colour, cached on a 6-bit grid: dithered values are arbitrary, but neighbours repeat.
    std::vector<int> cache(1 << 18, -1);
    auto nearest = [&](float r, float g, float b) {
        const int qr = std::clamp(static_cast<int>(r * 63.0f + 0.5f), 0, 63);
        const int qg = std::clamp(static_cast<int>(g * 63.0f + 0.5f), 0, 63);
        const int qb = std::clamp(static_cast<int>(b * 63.0f + 0.5f), 0, 63);
        int& slot = cache[(qr << 12) | (qg << 6) | qb];
        if (slot >= 0) return slot;
        int best = 0;
        float bestD = 1e30f;
        // Distances are taken from the grid point, not from the colour asked for, so a slot's
        // answer doesn't depend on which pixel filled it first.
        const float fr = qr * 255.0f / 63.0f, fg = qg * 255.0f / 63.0f, fb = qb * 255.0f / 63.0f;
        for (std::size_t i = 0; i < palette.colours.size(); ++i) {
            const auto& c = palette.colours[i];
            const float dr = fr - c[0], dg = fg - c[1], db = fb - c[2];
            const float d = 0.3f * dr * dr + 0.59f * dg * dg + 0.11f * db * db;
            if (d < bestD) bestD = d, best = static_cast<int>(i);
        }
        return slot = best;
    };
    // Pixel x keeps its error at x + 1. The spare cell on either side takes what spills over the
    // edges, so the loop needs no bounds tests.
    std::vector<Rgb> err0(out.width + 2), err1(out.width + 2);
    for (int y = 0; y < out.height; ++y) {
        // After the swap err1 still holds the errors already used for the previous row.
        std::fill(err1.begin(), err1.end(), Rgb{});
        for (int x = 0; x < out.width; ++x) {
            Rgb want = img.At(x, y);
            if (dither) want += err0[x + 1];
            want = {std::clamp(want.r, 0.f, 1.f), std::clamp(want.g, 0.f, 1.f), std::clamp(want.b, 0.f, 1.f)};
            const int i = nearest(want.r, want.g, want.b);
            out.index[static_cast<std::size_t>(y) * out.width + x] = static_cast<std::uint8_t>(i);
            if (!dither) continue;
            const auto& c = palette.colours[i];
            // The weights add up to 16/16, so the whole error is passed on. With a black and white
            // palette, 0.5 becomes white and the error is -0.5; the right neighbour gets -0.21875,
            // so an equal 0.5 there drops to 0.28125 and turns black.
            const Rgb e = want - Rgb(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f);
            err0[x + 2] += e * (7.0f / 16);
            err1[x] += e * (3.0f / 16);
            err1[x + 1] += e * (5.0f / 16);
            err1[x + 2] += e * (1.0f / 16);
        }
        std::swap(err0, err1);
    }
    return out;
}

Indexed Quantize(const Image& img, int colours, bool dither) {
    std::vector<long long> hist(1 << 15, 0);
    for (const Rgb& p : img.Pixels()) {
        const int r = ToByte(p.r) >> 3, g = ToByte(p.g) >> 3, b = ToByte(p.b) >> 3;
        ++hist[(r << 10) | (g << 5) | b];
    }
    std::vector<Box> boxes(1);
    for (int i = 0; i < (1 << 15); ++i)
        if (hist[i]) boxes[0].bins.push_back(i), boxes[0].count += hist[i];
    while (static_cast<int>(boxes.size()) < colours) {
        // Split the box with the largest population-weighted extent along its longest channel.
        int pick = -1, axis = 0;
        double bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].bins.size() < 2) continue;
            for (int c = 0; c < 3; ++c) {
                int lo = 31, hi = 0;
                for (int bin : boxes[i].bins) lo = std::min(lo, Channel(bin, c)), hi = std::max(hi, Channel(bin, c));
                // The square root tempers the population: an extent of 20 over 100 pixels scores
                // 200 and beats an extent of 2 over 2500, which scores 100.
                const double score = static_cast<double>(hi - lo) * std::sqrt(static_cast<double>(boxes[i].count));
                if (score > bestScore) bestScore = score, pick = static_cast<int>(i), axis = c;
            }
        }
        // No box has two bins left, so the picture has fewer distinct bins than colours asked for
        // and the palette stays shorter.
        if (pick < 0) break;
        Box& box = boxes[pick];
        // The tie-break on the bin number makes the order total, so the split doesn't depend on
        // how std::sort treats equal elements.
        std::sort(box.bins.begin(), box.bins.end(),
                  [&](int a, int b) { return Channel(a, axis) != Channel(b, axis) ? Channel(a, axis) < Channel(b, axis) : a < b; });
        long long half = 0;
        std::size_t cut = 1;
        for (; cut < box.bins.size(); ++cut) {
            half += hist[box.bins[cut - 1]];
            if (half * 2 >= box.count) break;
        }
        // Both halves must keep a bin, or the averaging below would divide by a count of 0. With
        // bin counts 1, 1, 1, 5 the loop runs out at cut = 4 and this brings it back to 3.
        cut = std::clamp<std::size_t>(cut, 1, box.bins.size() - 1);
        Box other;
        other.bins.assign(box.bins.begin() + static_cast<long>(cut), box.bins.end());
        box.bins.resize(cut);
        box.count = 0;
        for (int bin : box.bins) box.count += hist[bin];
        for (int bin : other.bins) other.count += hist[bin];
        // Comes last because box refers into boxes, and push_back may move the elements.
        boxes.push_back(std::move(other));
    }
    Palette pal;
    for (const Box& box : boxes) {
        // Weighted mean of the bin centres: channel value 31 stands for bytes 248 to 255 and
        // counts as 252.
        double s[3] = {0, 0, 0};
        for (int bin : box.bins)
            for (int c = 0; c < 3; ++c) s[c] += (Channel(bin, c) * 8 + 4) * static_cast<double>(hist[bin]);
        std::array<std::uint8_t, 3> col{};
        for (int c = 0; c < 3; ++c) col[c] = static_cast<std::uint8_t>(std::clamp(std::lround(s[c] / box.count), 0L, 255L));
        pal.colours.push_back(col);
    }
    // Stable order: by brightness, so palettes read well and never depend on split order.
    std::sort(pal.colours.begin(), pal.colours.end(), [](const auto& a, const auto& b) {
        const int la = a[0] * 3 + a[1] * 6 + a[2], lb = b[0] * 3 + b[1] * 6 + b[2];
        return la != lb ? la < lb : a < b;
    });
    // Mapping waits until the palette is sorted, since the indices refer to the final order.
    return MapToPalette(img, pal, dither);
}

// ---- PNG ----

namespace {

void Put32(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void Chunk(Bytes& out, const char* type, const Bytes& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so start is taken after the length is
    // written.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    Put32(out, static_cast<std::uint32_t>(crc));
}

Bytes Deflate(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(size);
    return out;
}

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours, choosing the one
// closest to a + b - c. Ties must fall in that order, because decoders repeat the choice. For 10,
// 20, 12 the target is 18 and b is picked.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

Bytes Png(int w, int h, int colourType, const Bytes& rows, int bpp, const Palette* palette) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Put32(ihdr, static_cast<std::uint32_t>(w));
    Put32(ihdr, static_cast<std::uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colourType), 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    if (palette) {
        Bytes plte;
        for (const auto& c : palette->colours) plte.insert(plte.end(), c.begin(), c.end());
        Chunk(out, "PLTE", plte);
    }
    const std::size_t stride = static_cast<std::size_t>(w) * bpp;
    Bytes filtered;
    filtered.reserve((stride + 1) * h);
    Bytes best, trial(stride);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* cur = &rows[y * stride];
        const std::uint8_t* up = y ? &rows[(y - 1) * stride] : nullptr;
        // Palette rows compress best unfiltered; RGB rows take the filter with the smallest sum.
        const int filters = palette ? 1 : 5;
        long bestSum = -1;
        int bestFilter = 0;
        for (int f = 0; f < filters; ++f) {
            long sum = 0;
            for (std::size_t i = 0; i < stride; ++i) {
                // Neighbours outside the picture count as 0. Predictions use the unfiltered bytes,
                // which a decoder has already restored when it reaches this one.
                const int a = i >= static_cast<std::size_t>(bpp) ? cur[i - bpp] : 0;
                const int b = up ? up[i] : 0;
                const int c = (up && i >= static_cast<std::size_t>(bpp)) ? up[i - bpp] : 0;
                int pred = 0;
                switch (f) {
                    case 1: pred = a; break;
                    case 2: pred = b; break;
                    case 3: pred = (a + b) / 2; break;
                    case 4: pred = Paeth(a, b, c); break;
                }
                // Wraps modulo 256, and the sum reads the result as signed: 5 with prediction 10
                // is stored as 251 and counts as 5, a small change.
                trial[i] = static_cast<std::uint8_t>(cur[i] - pred);
                sum += std::abs(static_cast<int>(static_cast<std::int8_t>(trial[i])));
            }
            if (bestSum < 0 || sum < bestSum) bestSum = sum, bestFilter = f, best = trial;
        }
        filtered.push_back(static_cast<std::uint8_t>(bestFilter));
        filtered.insert(filtered.end(), best.begin(), best.end());
    }
    Chunk(out, "IDAT", Deflate(filtered));
    Chunk(out, "IEND", {});
    return out;
}

void Put16le(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32le(Bytes& out, std::uint32_t v) {
    Put16le(out, static_cast<std::uint16_t>(v));
    Put16le(out, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

Bytes EncodePngRgb(const Image& img) { return Png(img.Width(), img.Height(), 2, ToRgb8(img), 3, nullptr); }

Bytes EncodePngIndexed(const Indexed& img) {
    Bytes rows(img.index.begin(), img.index.end());
    return Png(img.width, img.height, 3, rows, 1, &img.palette);
}

Bytes EncodeBmpIndexed(const Indexed& img, int bitsPerPixel, bool fileHeader) {
    if (bitsPerPixel != 4 && bitsPerPixel != 8) throw std::runtime_error("bitmap: 4 or 8 bits per pixel");
    const int entries = 1 << bitsPerPixel;
    if (static_cast<int>(img.palette.colours.size()) > entries) throw std::runtime_error("bitmap: palette too large");
    // Rounds up to whole 32-bit words: 10 pixels at 4 bits are 40 bits, so 8 bytes.
    const std::uint32_t stride = ((static_cast<std::uint32_t>(img.width) * bitsPerPixel + 31) / 32) * 4;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(img.height);
    const std::uint32_t headers = 40 + 4u * entries;
    Bytes out;
    if (fileHeader) {
        out.push_back('B');
        out.push_back('M');
        // File size, a reserved field, then the offset of the pixels: 14 + 40 + 64 = 118 at 4
        // bits, 1078 at 8.
        Put32le(out, 14 + headers + imageSize);
        Put32le(out, 0);
        Put32le(out, 14 + headers);
    }
    Put32le(out, 40);
    Put32le(out, static_cast<std::uint32_t>(img.width));
    Put32le(out, static_cast<std::uint32_t>(img.height));  // positive: rows stored bottom-up
    Put16le(out, 1);
    Put16le(out, static_cast<std::uint16_t>(bitsPerPixel));
    Put32le(out, 0);  // BI_RGB
    Put32le(out, imageSize);
    Put32le(out, 2835);  // 72 dpi
    Put32le(out, 2835);
    Put32le(out, static_cast<std::uint32_t>(entries));
    Put32le(out, 0);
    // Writes the full 16 or 256 entries, padding with black, because the offset and sizes above
    // count on it. Colours are stored as blue, green, red, zero.
    for (int i = 0; i < entries; ++i) {
        std::array<std::uint8_t, 3> c{};
        if (i < static_cast<int>(img.palette.colours.size())) c = img.palette.colours[i];
        out.insert(out.end(), {c[2], c[1], c[0], 0});
    }
    for (int y = img.height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t v = img.index[static_cast<std::size_t>(y) * img.width + x];
            // At 4 bits the even pixel takes the high half of the byte: indices 3 and 10 give
            // 0x3A. The row must start zeroed, for the |= as well as for the padding.
            if (bitsPerPixel == 8)
                row[x] = v;
            else
                row[x / 2] |= static_cast<std::uint8_t>((x % 2) ? (v & 15) : (v << 4));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    const std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // Write beside and rename: a build interrupted mid-write never leaves a truncated asset behind.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) throw std::runtime_error("cannot write " + path);
    }
    // The stream is closed by the end of the block above, before the file is renamed over an
    // existing one.
    std::filesystem::rename(tmp, p);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace kit
