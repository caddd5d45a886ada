// Writes the production's meshes as X files: the television cube, the flat screen box, its bezel and the
// hexagon ring (binary, MSZIP-compressed), and the two sky boxes (text). Sizes suit the scenes' cameras:
// the cube at the origin seen from about 180 units, the screen box 100 units wide seen from about 280.
// Usage: gen-meshes OUTPUT_DIR
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/kit/Environment.h"
#include "tools/kit/XFile.h"

using namespace kit;

namespace {

float Get(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
Vec3 Axis(int i, float s) { return {i == 0 ? s : 0.0f, i == 1 ? s : 0.0f, i == 2 ? s : 0.0f}; }
float Abs(Vec3 v) { return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z); }  // length of an axis vector

// Where a face of a box is seen from outside: its right and downward directions on the picture.
struct FaceFrame {
    Vec3 normal, right, down;
};
FaceFrame BoxFace(int axis, float sign) {
    const Vec3 n = Axis(axis, sign);
    const Vec3 up = axis == 1 ? Vec3(0, 0, -sign) : Vec3(0, 1, 0);
    // Left-handed: looking along `forward` with `up`, the right-hand side is up × forward.
    return {n, Cross(up, -n), -up};
}

// Grid positions along one face axis: three rows on each rounded edge (at 45°, 30° and 15° of its arc,
// so the edge is evenly divided) and one step across the flat part. On the flat part, and along a rounded
// edge, position, normal, texture coordinates and tangent frame are affine, so the shaders' interpolation
// over one step is exact: more steps there would only give the rasterizer more, smaller triangles.
std::vector<float> EdgeParams(float half, float r) {
    const float flat = half - r;
    return {-half, -flat - 0.577f * r, -flat - 0.268f * r, -flat, flat, flat + 0.268f * r, flat + 0.577f * r, half};
}

using BoxUv = std::function<void(const FaceFrame&, Vec3 q, Vec3 half, float& u, float& v)>;

// A box with half extents `half` whose edges and corners are rounded with radius r: each face is a grid
// on the box's surface pushed out onto the rounded shape, with normals from that shape.
Mesh RoundedBox(const std::string& name, Vec3 half, float r, const BoxUv& uv, const Material& material) {
    Mesh m;
    m.name = name;
    m.materials = {material};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {1.0f, -1.0f}) {
            const FaceFrame f = BoxFace(axis, sign);
            const float hn = Abs(Vec3(f.normal.x * half.x, f.normal.y * half.y, f.normal.z * half.z));
            const float hr = Abs(Vec3(f.right.x * half.x, f.right.y * half.y, f.right.z * half.z));
            const float hd = Abs(Vec3(f.down.x * half.x, f.down.y * half.y, f.down.z * half.z));
            const std::vector<float> pr = EdgeParams(hr, r), pd = EdgeParams(hd, r);
            const std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
            for (float b : pd)
                for (float a : pr) {
                    const Vec3 q = f.normal * hn + f.right * a + f.down * b;
                    Vec3 inner;
                    for (int i = 0; i < 3; ++i) {
                        const float lim = Get(half, i) - r;
                        const float c = std::clamp(Get(q, i), -lim, lim);
                        inner = inner + Axis(i, c);
                    }
                    Vertex v;
                    v.normal = Normalize(q - inner);
                    v.pos = inner + v.normal * r;
                    uv(f, q, half, v.u, v.v);
                    m.Add(v);
                }
            const std::uint32_t w = static_cast<std::uint32_t>(pr.size());
            for (std::uint32_t j = 0; j + 1 < pd.size(); ++j)
                for (std::uint32_t i = 0; i + 1 < w; ++i)
                    m.Quad(base + j * w + i, base + j * w + i + 1, base + (j + 1) * w + i + 1, base + (j + 1) * w + i);
        }
    m.OrientFaces();
    return m;
}

// Each face shows the whole picture upright, seen from outside.
void WholePicturePerFace(const FaceFrame& f, Vec3 q, Vec3 half, float& u, float& v) {
    const float hr = Abs(Vec3(f.right.x * half.x, f.right.y * half.y, f.right.z * half.z));
    const float hd = Abs(Vec3(f.down.x * half.x, f.down.y * half.y, f.down.z * half.z));
    u = (Dot(q, f.right) + hr) / (2 * hr);
    v = (Dot(q, f.down) + hd) / (2 * hd);
}

Material Polished() {
    Material m;
    m.diffuse = {0.85f, 0.85f, 0.88f};
    m.power = 24;
    m.specular = {0.6f, 0.6f, 0.6f};
    return m;
}

// The television cube: ±30 units, rounded edges, the video on every face.
Mesh TvCube() { return RoundedBox("TvCube", {30, 30, 30}, 4.0f, WholePicturePerFace, Polished()); }

// The flat screen: 100 × 75 × 10. The front (facing -z) maps the whole video, the back its mirror image
// (so it reads right from behind), the sides continue the picture's nearest edge.
Mesh Box100() {
    auto uv = [](const FaceFrame& f, Vec3 q, Vec3 half, float& u, float& v) {
        u = (q.x + half.x) / (2 * half.x);
        v = (half.y - q.y) / (2 * half.y);
        const float depth = (q.z + half.z) / (2 * half.z);  // 0 at the front, 1 at the back
        if (f.normal.z > 0.5f)
            u = 1 - u;
        else if (f.normal.y > 0.5f)
            v += 0.02f * depth;
        else if (f.normal.y < -0.5f)
            v -= 0.02f * depth;
        else if (f.normal.x > 0.5f)
            u -= 0.02f * depth;
        else if (f.normal.x < -0.5f)
            u += 0.02f * depth;
        u = std::clamp(u, 0.0f, 1.0f);
        v = std::clamp(v, 0.0f, 1.0f);
    };
    return RoundedBox("Box100", {50, 37.5f, 5}, 1.5f, uv, Polished());
}

// The bezel around the screen box: a rounded-square tube swept around a rounded rectangle whose inner
// edge overlaps the screen's rim by a unit, deeper than the screen so it holds it.
Mesh TvFrame() {
    Mesh m;
    m.name = "TvFrame";
    Material mat = Polished();
    mat.diffuse = {0.7f, 0.7f, 0.75f};
    m.materials = {mat};
    constexpr float A = 56, B = 43.5f, rc = 8;  // centre line half extents and corner radius
    constexpr float a = 7, b = 8.5f, p = 3;      // tube half width (in plane), half depth, squareness
    constexpr int kCorner = 12, kProfile = 48;
    struct PathPoint { float x, y, nx, ny, s; };
    std::vector<PathPoint> path;
    const float cx[4] = {A - rc, -(A - rc), -(A - rc), A - rc}, cy[4] = {B - rc, B - rc, -(B - rc), -(B - rc)};
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j <= kCorner; ++j) {
            const float ang = (k + static_cast<float>(j) / kCorner) * kPi / 2;
            path.push_back({cx[k] + rc * std::cos(ang), cy[k] + rc * std::sin(ang), std::cos(ang), std::sin(ang), 0});
        }
        // The straight side to the next corner needs no points of its own: along it position, normal and
        // texture coordinates are affine, so one step is drawn exactly as many would be.
    }
    path.push_back(path.front());
    for (std::size_t i = 1; i < path.size(); ++i)
        path[i].s = path[i - 1].s + std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    auto sgnpow = [](float x, float e) { return (x < 0 ? -1.0f : 1.0f) * std::pow(std::fabs(x), e); };
    for (const PathPoint& pp : path)
        for (int j = 0; j <= kProfile; ++j) {
            const float th = 2 * kPi * j / kProfile;
            const float r = a * sgnpow(std::cos(th), 2 / p), z = b * sgnpow(std::sin(th), 2 / p);
            const float gr = sgnpow(r / a, p - 1) / a, gz = sgnpow(z / b, p - 1) / b;
            Vertex v;
            v.pos = {pp.x + pp.nx * r, pp.y + pp.ny * r, z};
            v.normal = Normalize({pp.nx * gr, pp.ny * gr, gz});
            v.u = pp.s / 25.0f;
            v.v = static_cast<float>(j) / kProfile;
            m.Add(v);
        }
    const std::uint32_t w = kProfile + 1;
    for (std::uint32_t i = 0; i + 1 < path.size(); ++i)
        for (std::uint32_t j = 0; j < kProfile; ++j)
            m.Quad(i * w + j, (i + 1) * w + j, (i + 1) * w + j + 1, i * w + j + 1);
    m.OrientFaces();
    return m;
}

Vec3 RotateX(Vec3 v, float a) { return {v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a)}; }
Vec3 RotateZ(Vec3 v, float a) { return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a), v.z}; }

// Sixteen arcs of a chamfered hexagonal tube on a circle of radius 108 around the television, tilted so
// the orbiting camera sees the ring open most of the time. Facets are flat across and smooth along.
Mesh HexagonRing() {
    Mesh m;
    m.name = "HexagonCircle";
    Material mat = Polished();
    mat.diffuse = {0.8f, 0.8f, 0.85f};
    m.materials = {mat};
    constexpr float R = 108, rho = 10, chamfer = 1.8f, gap = 0.045f;
    constexpr int kSegments = 16, kSteps = 10;
    // The profile in (radial, axial): a hexagon with a flat side facing out, its corners cut.
    std::vector<std::pair<float, float>> prof;
    for (int k = 0; k < 6; ++k) {
        const float c = (30.0f + 60.0f * k) * kPi / 180, prev = c - kPi / 3, next = c + kPi / 3;
        const float px = rho * std::cos(c), pz = rho * std::sin(c);
        const float t = chamfer / rho;
        prof.push_back({px + (rho * std::cos(prev) - px) * t, pz + (rho * std::sin(prev) - pz) * t});
        prof.push_back({px + (rho * std::cos(next) - px) * t, pz + (rho * std::sin(next) - pz) * t});
    }
    float perimeter = 0;
    for (std::size_t i = 0; i < prof.size(); ++i) {
        const auto& q0 = prof[i];
        const auto& q1 = prof[(i + 1) % prof.size()];
        perimeter += std::hypot(q1.first - q0.first, q1.second - q0.second);
    }
    const float span = 2 * kPi / kSegments - gap;
    for (int seg = 0; seg < kSegments; ++seg) {
        const float phi0 = seg * 2 * kPi / kSegments + gap / 2;
        float along = 0;
        for (std::size_t f = 0; f < prof.size(); ++f) {
            const auto q0 = prof[f], q1 = prof[(f + 1) % prof.size()];
            const float len = std::hypot(q1.first - q0.first, q1.second - q0.second);
            // Outward normal of the facet in the profile plane.
            const float nr = (q1.second - q0.second) / len, nz = -(q1.first - q0.first) / len;
            const float sign = (nr * (q0.first + q1.first) + nz * (q0.second + q1.second)) < 0 ? -1.0f : 1.0f;
            const std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
            for (int s = 0; s <= kSteps; ++s) {
                const float phi = phi0 + span * s / kSteps;
                const Vec3 er{std::cos(phi), 0, std::sin(phi)}, ey{0, 1, 0};
                for (int e = 0; e < 2; ++e) {
                    const auto q = e ? q1 : q0;
                    Vertex v;
                    v.pos = er * (R + q.first) + ey * q.second;
                    v.normal = Normalize(er * (nr * sign) + ey * (nz * sign));
                    v.u = phi * R / 20.0f;
                    v.v = (along + (e ? len : 0)) / perimeter;
                    m.Add(v);
                }
            }
            for (std::uint32_t s = 0; s < kSteps; ++s)
                m.Quad(base + 2 * s, base + 2 * s + 1, base + 2 * s + 3, base + 2 * s + 2);
            along += len;
        }
        // End caps, flat, facing along the ring.
        for (int end = 0; end < 2; ++end) {
            const float phi = phi0 + (end ? span : 0);
            const Vec3 er{std::cos(phi), 0, std::sin(phi)}, ey{0, 1, 0};
            const Vec3 tangent{-std::sin(phi), 0, std::cos(phi)};
            const Vec3 n = end ? tangent : -tangent;
            Vertex c;
            c.pos = er * R;
            c.normal = n;
            c.u = c.v = 0.5f;
            const std::uint32_t centre = m.Add(c);
            for (const auto& q : prof) {
                Vertex v;
                v.pos = er * (R + q.first) + ey * q.second;
                v.normal = n;
                v.u = 0.5f + q.first / (2 * rho);
                v.v = 0.5f + q.second / (2 * rho);
                m.Add(v);
            }
            for (std::uint32_t i = 0; i < prof.size(); ++i)
                m.Triangle(centre, centre + 1 + i, centre + 1 + (i + 1) % static_cast<std::uint32_t>(prof.size()));
        }
    }
    const float tiltX = 28 * kPi / 180, tiltZ = 12 * kPi / 180;
    for (Vertex& v : m.vertices) {
        v.pos = RotateZ(RotateX(v.pos, tiltX), tiltZ);
        v.normal = RotateZ(RotateX(v.normal, tiltX), tiltZ);
    }
    m.OrientFaces();
    return m;
}

// A ±1 cube of six separate quads seen from inside, quad k being cube face k (+X, -X, +Y, -Y, +Z, -Z)
// with texture "<prefix>0k.png" laid exactly as the environment cube map lays that face.
Mesh SkyBox(const std::string& name, const std::string& prefix) {
    Mesh m;
    m.name = name;
    for (int face = 0; face < 6; ++face) {
        Material mat;
        mat.texture = prefix + "0" + std::to_string(face) + ".png";
        m.materials.push_back(mat);
        const Vec3 inward = -Normalize(CubeDirection(face, 0.5f, 0.5f));
        std::uint32_t idx[4];
        const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int c = 0; c < 4; ++c) {
            Vertex v;
            v.pos = CubeDirection(face, st[c][0], st[c][1]);
            v.normal = inward;
            v.u = st[c][0];
            v.v = st[c][1];
            idx[c] = m.Add(v);
        }
        m.Quad(idx[0], idx[1], idx[2], idx[3], static_cast<std::uint32_t>(face));
    }
    m.OrientFaces();
    return m;
}

void WriteText(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-meshes OUTPUT_DIR\n");
        return 2;
    }
    try {
        const std::string dir = std::string(argv[1]) + "/";
        WriteFile(dir + "tvcube.x", WriteXCompressed(TvCube()));
        WriteFile(dir + "box100.x", WriteXCompressed(Box100()));
        WriteFile(dir + "hexagon_circle2.x", WriteXCompressed(HexagonRing()));
        WriteFile(dir + "tvframe_7.x", WriteXCompressed(TvFrame()));
        WriteText(dir + "skybox_g.x", WriteXText(SkyBox("SkyBoxSpace", "g_c")));
        WriteText(dir + "skybox_c.x", WriteXText(SkyBox("SkyBoxDusk", "c_c")));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-meshes: %s\n", e.what());
        return 1;
    }
    return 0;
}
