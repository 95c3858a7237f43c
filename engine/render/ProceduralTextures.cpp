/*
 * Computes pictures pixel by pixel from integer hashes, distance formulas and fixed colours, and
 * hands them out as textures by name. A table pairs each name with a maker; the maker builds a
 * colour function and gives it to Paint, which wraps it so that it runs over the canvas later. Get
 * shares one texture per name behind a mutex, while Generate builds another on each call. A
 * pixel's colour depends only on its coordinates and constant seeds, so changing a seed or the
 * hash changes the pictures.
 */
#include "engine/render/ProceduralTextures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "engine/math/Math.h"
#include "engine/render/Material.h"

namespace engine::ProceduralTextures {

namespace {

// --- small pixel tools ---------------------------------------------------------------------

uint32_t Hash(uint32_t x) {
    // The xor-shifts and the multiplications by odd numbers can each be undone, so different
    // inputs never give the same output. Zero maps to zero.
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

float Hash01(int x, int y, uint32_t seed) {
    // y and the seed are hashed before x is mixed in, so swapping x and y gives an unrelated
    // value. Negative coordinates wrap to large unsigned numbers, which is well defined.
    uint32_t h = Hash(uint32_t(x) * 0x9E3779B1U ^ Hash(uint32_t(y) + seed * 0x85EBCA77U));
    // 24 bits fit a float exactly, so the result spans 0 to 1 with both ends possible.
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

// Value noise that tiles with `period` cells across the picture.
float TileNoise(float x, float y, int period, uint32_t seed) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int i, int j) {
        // Adding period before the second % brings negative cells into range: with period 16, cell
        // -1 becomes 15 and cell 16 becomes 0. This wrap makes opposite edges meet, and it needs
        // period above 0.
        return Hash01(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    // The smoothstep weights have zero slope at the cell borders, which hides the grid that plain
    // linear blending would show.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return Mathf::Lerp(Mathf::Lerp(a, b, sx), Mathf::Lerp(c, d, sx), sy);
}

// Sum of octaves of TileNoise over a size × size picture at pixel (px, py); 0..1.
float Fbm(int px, int py, int size, int cells, int octaves, uint32_t seed) {
    float sum = 0, weight = 0, amp = 1;
    for (int o = 0; o < octaves; ++o) {
        // Each octave doubles the cells, and its period matches its scale: at px = size the
        // coordinate equals period and wraps to 0, so the sum tiles as well.
        int period = cells << o;
        float scale = float(period) / float(size);
        sum += amp * TileNoise(float(px) * scale, float(py) * scale, period, seed + uint32_t(o) * 131U);
        weight += amp;
        amp *= 0.5f;
    }
    // Dividing by the summed amplitudes keeps the result in 0..1; four octaves weigh 1 + 0.5 +
    // 0.25 + 0.125 = 1.875. At least one octave is needed, or this is 0 / 0.
    return sum / weight;
}

Color Mix(Color a, Color b, float t) {
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Eases from 0 at edge0 to 1 at edge1, flat outside them. The edges must differ, since their
// difference is the divisor.
float Smooth(float edge0, float edge1, float x) {
    float t = Mathf::Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

using PixelFn = std::function<Color(int x, int y)>;

// A w × h texture whose pixels are fn(x, y), made when first needed (see Texture2D::Painted),
// so `fn` keeps what it uses by value.
std::shared_ptr<Texture2D> Paint(std::string_view name, int w, int h, PixelFn fn, bool clamp = false) {
    // Only the size and the colour function go into the painter. The name is a view that may not
    // outlive this call, so it is copied into the texture below instead.
    auto t = Texture2D::Painted(w, h, [w, h, fn = std::move(fn)](Texture2D& canvas) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                canvas.SetPixel(x, y, fn(x, y));
    });
    t->name = std::string(kPrefix) + std::string(name);
    t->wrapMode = clamp ? TextureWrapMode::Clamp : TextureWrapMode::Repeat;
    return t;
}

// --- textures ------------------------------------------------------------------------------

std::shared_ptr<Texture2D> MakeRoad() {
    const int n = 256;
    const Color asphalt{0.25f, 0.25f, 0.27f, 1};
    const Color paint{0.94f, 0.94f, 0.90f, 1};
    const Color kerbRed{0.80f, 0.12f, 0.10f, 1};
    return Paint("Road", n, n, [=](int x, int y) {
        float u = (float(x) + 0.5f) / float(n), v = (float(y) + 0.5f) / float(n);
        float grain = Fbm(x, y, n, 16, 4, 11);
        float speck = Hash01(x, y, 12);
        Color c = Shade(asphalt, 0.82f + 0.34f * grain + (speck > 0.93f ? 0.18f : 0.0f));
        float edge = std::min(u, 1 - u);  // 0 at either edge, 0.5 in the middle
        // Kerb: four red/white blocks per tile along the road.
        if (edge < 0.045f) {
            // The block count is even, so the repeat keeps alternating: rows 0 to 63 are red, and
            // the white rows 192 to 255 meet the red of the next tile.
            bool red = int(std::floor(v * 4)) % 2 == 0;
            Color k = red ? kerbRed : paint;
            return Shade(k, 0.9f + 0.1f * grain);
        }
        // Solid edge lines just inside the kerbs.
        if (edge > 0.065f && edge < 0.085f) return Mix(c, paint, 0.92f - 0.2f * grain);
        // Dashed centre line: a dash over the first 45 % of every tile.
        if (std::fabs(u - 0.5f) < 0.012f && v < 0.45f) return Mix(c, paint, 0.92f - 0.2f * grain);
        return c;
    });
}

std::shared_ptr<Texture2D> MakeGround(std::string_view name, Color base, Color alt, int cells, uint32_t seed,
                                      float specks) {
    const int n = 128;
    return Paint(name, n, n, [=](int x, int y) {
        float f = Fbm(x, y, n, cells, 4, seed);
        float s = Hash01(x, y, seed + 7);
        Color c = Mix(base, alt, Smooth(0.35f, 0.7f, f));
        float k = 0.9f + 0.2f * Hash01(x, y, seed + 3);
        // The hash is spread evenly over 0..1, so `specks` is roughly the share of darkened
        // pixels: 0.04 darkens about 4 % of them.
        if (s > 1.0f - specks) k *= 0.8f;
        return Shade(c, k);
    });
}

std::shared_ptr<Texture2D> MakeFacade() {
    // 64 × 64: four columns by four rows of windows; the corner texel (0, 0) is plain wall.
    const int n = 64;
    return Paint("Facade", n, n, [=](int x, int y) {
        const Color wall{0.92f, 0.92f, 0.92f, 1};
        int cx = x % 16, cy = y % 16;
        // Texels 4 to 12 of each 16-texel cell are glass, nine in a row, leaving four of wall
        // before and three after.
        bool window = cx >= 4 && cx < 13 && cy >= 4 && cy < 13;
        if (!window) return Shade(wall, 0.94f + 0.06f * Hash01(x, y, 21));
        int wx = x / 16, wy = y / 16;
        // Hashing the cell number rather than the pixel gives a whole pane one value, so a window
        // is lit or dark as a unit, the same ones in each tile.
        float lit = Hash01(wx, wy, 22);
        Color glass = lit > 0.7f ? Color{0.98f, 0.86f, 0.50f, 1} : Color{0.20f, 0.27f, 0.38f, 1};
        // A lighter band at the top of every pane.
        if (cy >= 11) glass = Shade(glass, 1.25f);
        return glass;
    });
}

std::shared_ptr<Texture2D> MakeChevron() {
    const int w = 128, h = 64;
    return Paint("Chevron", w, h, [=](int x, int y) {
        float u = (float(x) + 0.5f) / float(w), v = (float(y) + 0.5f) / float(h);
        // Stripes of a "^" shape: v - |u - 0.5| repeats three times up the texture.
        float s = v * 1.5f - std::fabs(u - 0.5f);
        // The + 8 moves the value into about 6.5 to 12.5, clear of negative remainders. Being
        // even, it leaves the order of the colours as it was.
        bool yellow = int(std::floor(s * 3.0f + 8.0f)) % 2 == 0;
        return yellow ? Color{0.98f, 0.78f, 0.08f, 1} : Color{0.08f, 0.08f, 0.09f, 1};
    });
}

// Icons are drawn as signed distances (negative inside) with a white outline and a soft edge.
Color IconPixel(float d, Color fill, float outline = 0.06f) {
    const float aa = 0.012f;
    float inside = 1 - Smooth(-aa, aa, d);                   // fill
    float ring = 1 - Smooth(outline - aa, outline + aa, d);  // fill + outline
    Color c = Mix(Color{1, 1, 1, 1}, fill, inside);
    // Alpha comes from the outer edge alone and replaces that of `fill`. With the default outline,
    // d = -0.1 gives opaque fill, 0.03 opaque white and 0.1 full transparency. Transparent pixels
    // stay white, so filtering brings no dark fringe into the outline.
    c.a = ring;
    return c;
}

float Segment(float px, float py, float ax, float ay, float bx, float by) {
    float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    // h is the place of the nearest point along the segment, held to 0..1 so that points past an
    // end measure to that end. The two ends must differ, or the division is by zero.
    float h = Mathf::Clamp01((pax * bax + pay * bay) / (bax * bax + bay * bay));
    float dx = pax - bax * h, dy = pay - bay * h;
    return std::sqrt(dx * dx + dy * dy);
}

// Distance to a convex polygon given counter-clockwise (negative inside).
template <size_t N>
float Polygon(float px, float py, const std::array<std::array<float, 2>, N>& p) {
    float d = 1e9f;
    bool inside = true;
    for (size_t i = 0; i < N; ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % N];
        d = std::min(d, Segment(px, py, a[0], a[1], b[0], b[1]));
        // The sign tells which side of the edge the point is on, positive being left. Corners
        // listed clockwise would turn the inside of the polygon into outside.
        float cross = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
        if (cross < 0) inside = false;
    }
    return inside ? -d : d;
}

std::shared_ptr<Texture2D> MakeIcon(std::string_view name, const std::function<Color(float, float)>& shape) {
    const int n = 128;
    return Paint(
        name, n, n,
        [=](int x, int y) {
            // Centred coordinates, -1 … 1, y up.
            float px = (float(x) + 0.5f) / float(n) * 2 - 1, py = (float(y) + 0.5f) / float(n) * 2 - 1;
            // The lambda holds its own copy of `shape`, so the caller's function object may be
            // gone by the time the pixels are painted.
            return shape(px, py);
        },
        true);
}

std::shared_ptr<Texture2D> MakeHeart() {
    return MakeIcon("Heart", [](float x, float y) {
        // Two discs and a triangle.
        float d1 = std::sqrt((x + 0.33f) * (x + 0.33f) + (y - 0.22f) * (y - 0.22f)) - 0.36f;
        float d2 = std::sqrt((x - 0.33f) * (x - 0.33f) + (y - 0.22f) * (y - 0.22f)) - 0.36f;
        std::array<std::array<float, 2>, 3> tri{{{-0.66f, 0.12f}, {0.0f, -0.72f}, {0.66f, 0.12f}}};
        float d3 = Polygon(x, y, tri);
        // The smallest distance is the union of the shapes, so the outline follows the joined
        // silhouette and not the seams between the parts.
        float d = std::min({d1, d2, d3});
        return IconPixel(d, {0.90f, 0.12f, 0.20f, 1});
    });
}

std::shared_ptr<Texture2D> MakeLightning() {
    return MakeIcon("Lightning", [](float x, float y) {
        std::array<std::array<float, 2>, 4> upper{
            {{0.05f, 0.85f}, {-0.45f, -0.05f}, {0.05f, -0.05f}, {0.40f, 0.85f}}};
        std::array<std::array<float, 2>, 4> lower{
            {{-0.05f, 0.10f}, {-0.40f, -0.85f}, {0.45f, 0.10f}, {0.10f, 0.10f}}};
        // The two halves overlap between y = -0.05 and 0.10, which keeps the white outline from
        // cutting the bolt in two.
        float d = std::min(Polygon(x, y, upper), Polygon(x, y, lower));
        return IconPixel(d, {1.0f, 0.82f, 0.10f, 1});
    });
}

std::shared_ptr<Texture2D> MakeBarrel() {
    return MakeIcon("Barrel", [](float x, float y) {
        // A rounded box with two dark bands.
        float qx = std::fabs(x) - 0.42f, qy = std::fabs(y) - 0.62f;
        float r = 0.14f;
        // Distance to a box of half size 0.42 × 0.62 with corners of radius r. The root measures
        // outside the inner box, the min term inside it: at (0.42, 0) they give 0.14 + 0 - 0.14 =
        // 0, right on the edge.
        float d = std::sqrt(std::max(qx + r, 0.0f) * std::max(qx + r, 0.0f) +
                            std::max(qy + r, 0.0f) * std::max(qy + r, 0.0f)) +
                  std::min(std::max(qx + r, qy + r), 0.0f) - r;
        Color fill{0.78f, 0.22f, 0.10f, 1};
        if (std::fabs(std::fabs(y) - 0.32f) < 0.06f) fill = {0.25f, 0.10f, 0.06f, 1};
        fill = Shade(fill, 0.85f + 0.3f * (0.5f - std::fabs(x)));
        return IconPixel(d, fill);
    });
}

std::shared_ptr<Texture2D> MakeCrowbar() {
    return MakeIcon("Crowbar", [](float x, float y) {
        // A diagonal bar with a hook at the top.
        float bar = Segment(x, y, -0.55f, -0.65f, 0.40f, 0.55f) - 0.10f;
        float cx = 0.22f, cy = 0.62f;
        float ring = std::fabs(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - 0.20f) - 0.09f;
        // 1 is far beyond the outline width, so in this region the min below leaves only the bar.
        if (y < cy - 0.05f && x < cx + 0.1f) ring = 1;  // open the hook downwards
        float d = std::min(bar, ring);
        Color fill = y > 0.3f ? Color{0.80f, 0.10f, 0.12f, 1} : Color{0.55f, 0.58f, 0.62f, 1};
        return IconPixel(d, fill);
    });
}

std::shared_ptr<Texture2D> MakeBlob() {
    const int n = 64;
    return Paint(
        "Blob", n, n,
        [=](int x, int y) {
            float px = (float(x) + 0.5f) / float(n) * 2 - 1, py = (float(y) + 0.5f) / float(n) * 2 - 1;
            float r = std::sqrt(px * px + py * py);
            // The fade ends at radius 1, where the disc touches the border, so the corners are
            // fully transparent.
            float a = 1 - Smooth(0.2f, 1.0f, r);
            return Color{0, 0, 0, 0.85f * a};
        },
        true);
}

std::shared_ptr<Texture2D> MakeGlow() {
    const int n = 64;
    return Paint(
        "Glow", n, n,
        [=](int x, int y) {
            float px = (float(x) + 0.5f) / float(n) * 2 - 1, py = (float(y) + 0.5f) / float(n) * 2 - 1;
            float r = std::sqrt(px * px + py * py);
            float a = 1 - Smooth(0.0f, 1.0f, r);
            // Squaring makes the light fall off faster: halfway out `a` is 0.5 and the alpha 0.25.
            return Color{1, 1, 1, a * a};
        },
        true);
}

struct Entry {
    const char* name;
    std::shared_ptr<Texture2D> (*make)();
};

// Names lists the entries in this order. The array size must match the rows: a spare entry would
// hold a null name, which the lookups cannot compare. MakeGround takes arguments, so its textures
// go through lambdas without captures, which convert to the plain function pointer.
const std::array<Entry, 12>& Table() {
    static const std::array<Entry, 12> table{{
        {"Road", MakeRoad},
        {"Concrete",
         [] {
             return MakeGround("Concrete", {0.58f, 0.58f, 0.56f, 1}, {0.50f, 0.50f, 0.49f, 1}, 8, 31, 0.04f);
         }},
        {"Sand",
         [] {
             return MakeGround("Sand", {0.86f, 0.72f, 0.50f, 1}, {0.78f, 0.60f, 0.40f, 1}, 6, 41, 0.03f);
         }},
        {"Grass",
         [] {
             return MakeGround("Grass", {0.30f, 0.56f, 0.22f, 1}, {0.22f, 0.44f, 0.16f, 1}, 8, 51, 0.08f);
         }},
        {"Facade", MakeFacade},
        {"Chevron", MakeChevron},
        {"Heart", MakeHeart},
        {"Lightning", MakeLightning},
        {"Barrel", MakeBarrel},
        {"Crowbar", MakeCrowbar},
        {"Blob", MakeBlob},
        {"Glow", MakeGlow},
    }};
    return table;
}

}  // namespace

// substr stops at the end of a shorter path, so short and empty strings simply compare unequal.
// The test is case sensitive.
bool IsGeneratedPath(std::string_view path) { return path.substr(0, kPrefix.size()) == kPrefix; }

// Takes no lock, because it reads only the constant table and leaves the textures kept by Get
// alone.
std::shared_ptr<Texture2D> Generate(std::string_view pathOrName) {
    std::string_view name = IsGeneratedPath(pathOrName) ? pathOrName.substr(kPrefix.size()) : pathOrName;
    for (const auto& e : Table())
        if (name == e.name) return e.make();
    return nullptr;
}

std::shared_ptr<Texture2D> Get(std::string_view pathOrName) {
    std::string_view name = IsGeneratedPath(pathOrName) ? pathOrName.substr(kPrefix.size()) : pathOrName;
    static std::mutex mutex;
    // Keyed by bare name, so "Road" and "Generated/Road" share one texture. std::less<> lets find
    // take the string_view without building a string.
    static std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> made;
    // Held through the making as well, so two threads asking for the same new name get the same
    // texture. Unknown names are not remembered and search the table again each time.
    std::lock_guard lock(mutex);
    if (auto it = made.find(name); it != made.end()) return it->second;
    for (const auto& e : Table())
        if (name == e.name) {
            auto t = e.make();
            made.emplace(std::string(name), t);
            return t;
        }
    return nullptr;
}

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& e : Table())
            n.emplace_back(e.name);
        return n;
    }();
    return names;
}

}  // namespace engine::ProceduralTextures
