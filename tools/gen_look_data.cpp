// Generates engine/filters/ZrLookData.cpp: the six colour cubes and the 61 curve sets of the
// looks. Curves are monotone cubic (Fritsch-Carlson) interpolations through control points, so
// they pass exactly through each point and never overshoot; cubes sample a colour grade at the
// 9 x 9 x 9 grid points.
//
// Usage: gen_look_data OUTPUT.cpp

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Curves ---------------------------------------------------------------------------------

using Points = std::vector<std::pair<int, int>>;

struct CurveSet {
    const char* name;
    Points red, green, blue;
};

using Curve = std::array<uint8_t, 256>;

// Monotone cubic Hermite interpolation (Fritsch-Carlson) through points whose x run from 0 to
// 255 in increasing order.
Curve monotoneCurve(const Points& points) {
    const size_t n = points.size();
    if (n < 2 || points.front().first != 0 || points.back().first != 255) {
        std::cerr << "gen_look_data: a curve must run from x 0 to x 255\n";
        std::exit(1);
    }
    std::vector<double> x(n), y(n), secant(n - 1), tangent(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = points[i].first;
        y[i] = points[i].second;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (x[i + 1] <= x[i]) {
            std::cerr << "gen_look_data: control points must increase in x\n";
            std::exit(1);
        }
        secant[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    }
    tangent[0] = secant[0];
    tangent[n - 1] = secant[n - 2];
    for (size_t i = 1; i + 1 < n; ++i)
        tangent[i] = secant[i - 1] * secant[i] <= 0 ? 0 : (secant[i - 1] + secant[i]) / 2;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (secant[i] == 0) {
            tangent[i] = tangent[i + 1] = 0;
            continue;
        }
        double alpha = tangent[i] / secant[i];
        double beta = tangent[i + 1] / secant[i];
        double sum = alpha * alpha + beta * beta;
        if (sum > 9) {
            double tau = 3 / std::sqrt(sum);
            tangent[i] = tau * alpha * secant[i];
            tangent[i + 1] = tau * beta * secant[i];
        }
    }
    Curve curve{};
    size_t segment = 0;
    for (int v = 0; v < 256; ++v) {
        while (segment + 2 < n && v > x[segment + 1]) ++segment;
        double h = x[segment + 1] - x[segment];
        double t = (v - x[segment]) / h;
        double t2 = t * t, t3 = t2 * t;
        double value = (2 * t3 - 3 * t2 + 1) * y[segment] + (t3 - 2 * t2 + t) * h * tangent[segment] +
                       (-2 * t3 + 3 * t2) * y[segment + 1] + (t3 - t2) * h * tangent[segment + 1];
        curve[v] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
    return curve;
}

const Points kIdentity = {{0, 0}, {255, 255}};

// Sets 0..18 are the named looks of the same ids minus 200, 19 is the identity; the rest are
// the lettered family (B blue, C cyan, G green, M magenta, N neutral, R red, Y yellow; then B
// bright, M mid, D dark) and spare grades of the same families.
const std::vector<CurveSet>& curveSets() {
    static const std::vector<CurveSet> sets = {
        {"June: S contrast, blue held into 25..230",
         {{0, 0}, {32, 19}, {128, 124}, {224, 235}, {255, 255}},
         {{0, 0}, {32, 19}, {128, 124}, {224, 235}, {255, 255}},
         {{0, 25}, {128, 122}, {255, 230}}},
        {"Canyon: warm red rock",
         {{0, 10}, {128, 146}, {255, 255}},
         {{0, 5}, {128, 126}, {255, 245}},
         {{0, 0}, {128, 104}, {255, 220}}},
        {"Rapids: crisp and cool",
         {{0, 0}, {64, 54}, {128, 120}, {192, 196}, {255, 250}},
         {{0, 0}, {64, 60}, {128, 128}, {192, 200}, {255, 255}},
         {{0, 12}, {64, 76}, {128, 142}, {192, 210}, {255, 255}}},
        {"Beach: bright, airy and warm",
         {{0, 20}, {128, 150}, {255, 255}},
         {{0, 18}, {128, 145}, {255, 252}},
         {{0, 16}, {128, 132}, {255, 235}}},
        {"Peak: high contrast, cool shadows",
         {{0, 0}, {64, 40}, {128, 124}, {192, 212}, {255, 255}},
         {{0, 0}, {64, 44}, {128, 128}, {192, 214}, {255, 255}},
         {{0, 8}, {64, 52}, {128, 136}, {192, 220}, {255, 255}}},
        {"Windmill: faded pastel",
         {{0, 30}, {128, 136}, {255, 240}},
         {{0, 30}, {128, 132}, {255, 238}},
         {{0, 40}, {128, 134}, {255, 228}}},
        {"Fall: amber with muted blues",
         {{0, 8}, {96, 110}, {192, 214}, {255, 255}},
         {{0, 0}, {128, 120}, {255, 240}},
         {{0, 0}, {128, 100}, {255, 205}}},
        {"Placid: soft and cool",
         {{0, 20}, {128, 124}, {255, 235}},
         {{0, 22}, {128, 128}, {255, 240}},
         {{0, 30}, {128, 138}, {255, 245}}},
        {"Desert: hot and dusty",
         {{0, 24}, {128, 150}, {255, 250}},
         {{0, 16}, {128, 132}, {255, 236}},
         {{0, 10}, {128, 106}, {255, 200}}},
        {"Forest: deep green shadows",
         {{0, 0}, {64, 50}, {128, 118}, {255, 240}},
         {{0, 10}, {64, 66}, {128, 132}, {255, 250}},
         {{0, 6}, {64, 52}, {128, 116}, {255, 230}}},
        {"Den: dark and warm",
         {{0, 0}, {64, 46}, {128, 112}, {192, 184}, {255, 235}},
         {{0, 0}, {64, 40}, {128, 104}, {192, 176}, {255, 228}},
         {{0, 0}, {64, 34}, {128, 92}, {192, 160}, {255, 210}}},
        {"Lake: calm blue-green",
         {{0, 0}, {128, 118}, {255, 238}},
         {{0, 8}, {128, 132}, {255, 250}},
         {{0, 20}, {128, 144}, {255, 255}}},
        {"Breeze: light with cyan highlights",
         {{0, 10}, {128, 132}, {255, 240}},
         {{0, 12}, {128, 140}, {255, 255}},
         {{0, 14}, {128, 144}, {255, 255}}},
        {"Limelight: vivid stage contrast",
         {{0, 0}, {64, 44}, {128, 132}, {192, 220}, {255, 255}},
         {{0, 0}, {64, 40}, {128, 124}, {192, 210}, {255, 250}},
         {{0, 10}, {64, 52}, {128, 128}, {192, 204}, {255, 245}}},
        {"Trek: earthy matte",
         {{0, 26}, {64, 68}, {128, 130}, {192, 190}, {255, 236}},
         {{0, 24}, {64, 64}, {128, 126}, {192, 186}, {255, 230}},
         {{0, 20}, {64, 54}, {128, 110}, {192, 168}, {255, 210}}},
        {"Boardwalk: sunny vintage",
         {{0, 18}, {128, 140}, {255, 250}},
         {{0, 12}, {128, 132}, {255, 244}},
         {{0, 34}, {128, 120}, {255, 210}}},
        {"Noon: bleached high key",
         {{0, 12}, {64, 82}, {128, 152}, {192, 214}, {255, 255}},
         {{0, 12}, {64, 82}, {128, 152}, {192, 214}, {255, 255}},
         {{0, 14}, {64, 84}, {128, 150}, {192, 210}, {255, 250}}},
        {"September: muted gold",
         {{0, 10}, {128, 138}, {255, 248}},
         {{0, 8}, {128, 128}, {255, 238}},
         {{0, 16}, {128, 112}, {255, 210}}},
        {"Trail: cross-processed",
         {{0, 0}, {64, 56}, {128, 136}, {192, 214}, {255, 255}},
         {{0, 0}, {64, 60}, {128, 134}, {192, 204}, {255, 245}},
         {{0, 40}, {64, 78}, {128, 122}, {192, 164}, {255, 200}}},
        {"No Filter: identity", kIdentity, kIdentity, kIdentity},
        {"BB-2: blue bright",
         {{0, 0}, {128, 120}, {255, 240}},
         {{0, 4}, {128, 132}, {255, 250}},
         {{0, 20}, {128, 150}, {255, 255}}},
        {"NM-1: neutral mid, gentle S",
         {{0, 6}, {64, 58}, {128, 128}, {192, 198}, {255, 250}},
         {{0, 6}, {64, 58}, {128, 128}, {192, 198}, {255, 250}},
         {{0, 6}, {64, 58}, {128, 128}, {192, 198}, {255, 250}}},
        {"spare: neutral high contrast",
         {{0, 0}, {64, 42}, {128, 128}, {192, 214}, {255, 255}},
         {{0, 0}, {64, 42}, {128, 128}, {192, 214}, {255, 255}},
         {{0, 0}, {64, 42}, {128, 128}, {192, 214}, {255, 255}}},
        {"spare: neutral fade",
         {{0, 32}, {128, 132}, {255, 236}},
         {{0, 32}, {128, 132}, {255, 236}},
         {{0, 32}, {128, 132}, {255, 236}}},
        {"spare: warm fade",
         {{0, 34}, {128, 140}, {255, 242}},
         {{0, 28}, {128, 130}, {255, 234}},
         {{0, 24}, {128, 118}, {255, 220}}},
        {"NM-2: neutral bright mid",
         {{0, 10}, {64, 72}, {128, 140}, {192, 204}, {255, 252}},
         {{0, 10}, {64, 72}, {128, 140}, {192, 204}, {255, 252}},
         {{0, 10}, {64, 72}, {128, 140}, {192, 204}, {255, 252}}},
        {"YD-1: yellow dark",
         {{0, 0}, {64, 50}, {128, 116}, {192, 186}, {255, 240}},
         {{0, 0}, {64, 48}, {128, 112}, {192, 180}, {255, 232}},
         {{0, 0}, {64, 30}, {128, 80}, {192, 140}, {255, 190}}},
        {"spare: yellow mid",
         {{0, 6}, {64, 62}, {128, 134}, {192, 202}, {255, 252}},
         {{0, 4}, {64, 60}, {128, 130}, {192, 198}, {255, 248}},
         {{0, 0}, {64, 44}, {128, 104}, {192, 166}, {255, 218}}},
        {"YB-1: yellow bright",
         {{0, 16}, {128, 150}, {255, 255}},
         {{0, 14}, {128, 146}, {255, 252}},
         {{0, 6}, {128, 116}, {255, 214}}},
        {"spare: yellow fade",
         {{0, 30}, {128, 144}, {255, 248}},
         {{0, 28}, {128, 140}, {255, 244}},
         {{0, 20}, {128, 112}, {255, 206}}},
        {"BB-1: blue bright, lifted",
         {{0, 8}, {128, 128}, {255, 240}},
         {{0, 10}, {128, 138}, {255, 252}},
         {{0, 28}, {128, 158}, {255, 255}}},
        {"spare: blue mid",
         {{0, 0}, {64, 54}, {128, 122}, {192, 192}, {255, 246}},
         {{0, 2}, {64, 58}, {128, 126}, {192, 196}, {255, 250}},
         {{0, 16}, {64, 76}, {128, 142}, {192, 206}, {255, 255}}},
        {"spare: blue fade",
         {{0, 24}, {128, 124}, {255, 230}},
         {{0, 26}, {128, 130}, {255, 238}},
         {{0, 44}, {128, 146}, {255, 250}}},
        {"spare: teal shadows, warm highlights",
         {{0, 0}, {64, 48}, {128, 128}, {192, 206}, {255, 255}},
         {{0, 10}, {64, 66}, {128, 130}, {192, 196}, {255, 250}},
         {{0, 24}, {64, 76}, {128, 126}, {192, 176}, {255, 225}}},
        {"spare: strong cross-process",
         {{0, 0}, {64, 50}, {128, 140}, {192, 222}, {255, 255}},
         {{0, 0}, {64, 64}, {128, 140}, {192, 208}, {255, 248}},
         {{0, 56}, {64, 86}, {128, 120}, {192, 154}, {255, 186}}},
        {"spare: magenta fade",
         {{0, 30}, {128, 140}, {255, 244}},
         {{0, 20}, {128, 122}, {255, 230}},
         {{0, 32}, {128, 138}, {255, 242}}},
        {"spare: red dark",
         {{0, 4}, {64, 56}, {128, 120}, {192, 186}, {255, 240}},
         {{0, 0}, {64, 38}, {128, 100}, {192, 168}, {255, 226}},
         {{0, 0}, {64, 36}, {128, 98}, {192, 164}, {255, 222}}},
        {"BD-1: blue dark",
         {{0, 0}, {64, 36}, {128, 100}, {192, 170}, {255, 230}},
         {{0, 0}, {64, 42}, {128, 108}, {192, 178}, {255, 238}},
         {{0, 14}, {64, 66}, {128, 130}, {192, 196}, {255, 250}}},
        {"ND-1: neutral dark",
         {{0, 0}, {64, 40}, {128, 108}, {192, 180}, {255, 240}},
         {{0, 0}, {64, 40}, {128, 108}, {192, 180}, {255, 240}},
         {{0, 0}, {64, 40}, {128, 108}, {192, 180}, {255, 240}}},
        {"spare: neutral bright",
         {{0, 8}, {64, 78}, {128, 150}, {192, 212}, {255, 255}},
         {{0, 8}, {64, 78}, {128, 150}, {192, 212}, {255, 255}},
         {{0, 8}, {64, 78}, {128, 150}, {192, 212}, {255, 255}}},
        {"CD-1: cyan dark",
         {{0, 0}, {64, 32}, {128, 96}, {192, 166}, {255, 226}},
         {{0, 6}, {64, 52}, {128, 118}, {192, 188}, {255, 245}},
         {{0, 10}, {64, 56}, {128, 122}, {192, 192}, {255, 248}}},
        {"spare: cyan fade",
         {{0, 20}, {128, 118}, {255, 228}},
         {{0, 34}, {128, 140}, {255, 246}},
         {{0, 36}, {128, 142}, {255, 248}}},
        {"spare: green mid",
         {{0, 0}, {64, 52}, {128, 120}, {192, 190}, {255, 244}},
         {{0, 6}, {64, 66}, {128, 136}, {192, 204}, {255, 255}},
         {{0, 0}, {64, 50}, {128, 116}, {192, 184}, {255, 238}}},
        {"GD-1: green dark",
         {{0, 0}, {64, 38}, {128, 102}, {192, 172}, {255, 232}},
         {{0, 6}, {64, 54}, {128, 120}, {192, 190}, {255, 248}},
         {{0, 0}, {64, 36}, {128, 98}, {192, 166}, {255, 226}}},
        {"CM-1: cyan mid",
         {{0, 0}, {64, 52}, {128, 118}, {192, 188}, {255, 242}},
         {{0, 8}, {64, 66}, {128, 134}, {192, 200}, {255, 252}},
         {{0, 12}, {64, 70}, {128, 138}, {192, 204}, {255, 255}}},
        {"BD-2: blue dark, soft",
         {{0, 0}, {64, 42}, {128, 108}, {192, 178}, {255, 236}},
         {{0, 0}, {64, 46}, {128, 114}, {192, 184}, {255, 242}},
         {{0, 18}, {64, 72}, {128, 136}, {192, 200}, {255, 252}}},
        {"BD-3: blue dark, deep",
         {{0, 0}, {64, 30}, {128, 92}, {192, 162}, {255, 224}},
         {{0, 2}, {64, 40}, {128, 106}, {192, 176}, {255, 236}},
         {{0, 24}, {64, 76}, {128, 140}, {192, 206}, {255, 255}}},
        {"spare: green bright",
         {{0, 6}, {128, 130}, {255, 246}},
         {{0, 16}, {128, 150}, {255, 255}},
         {{0, 6}, {128, 126}, {255, 240}}},
        {"CB-2: cyan bright, soft",
         {{0, 4}, {128, 126}, {255, 242}},
         {{0, 16}, {128, 148}, {255, 255}},
         {{0, 18}, {128, 150}, {255, 255}}},
        {"spare: orange bright",
         {{0, 18}, {128, 156}, {255, 255}},
         {{0, 10}, {128, 136}, {255, 248}},
         {{0, 0}, {128, 108}, {255, 216}}},
        {"spare: violet dark",
         {{0, 6}, {64, 50}, {128, 112}, {192, 178}, {255, 236}},
         {{0, 0}, {64, 34}, {128, 96}, {192, 164}, {255, 224}},
         {{0, 14}, {64, 62}, {128, 126}, {192, 192}, {255, 248}}},
        {"spare: cool matte",
         {{0, 28}, {64, 64}, {128, 124}, {192, 184}, {255, 228}},
         {{0, 30}, {64, 68}, {128, 128}, {192, 188}, {255, 234}},
         {{0, 38}, {64, 78}, {128, 138}, {192, 196}, {255, 240}}},
        {"BB-3: blue bright, airy",
         {{0, 14}, {64, 66}, {128, 130}, {192, 196}, {255, 246}},
         {{0, 16}, {64, 72}, {128, 138}, {192, 204}, {255, 252}},
         {{0, 36}, {64, 96}, {128, 160}, {192, 220}, {255, 255}}},
        {"CB-1: cyan bright, crisp",
         {{0, 0}, {64, 56}, {128, 124}, {192, 196}, {255, 248}},
         {{0, 10}, {64, 74}, {128, 142}, {192, 210}, {255, 255}},
         {{0, 12}, {64, 76}, {128, 146}, {192, 212}, {255, 255}}},
        {"spare: warm high contrast",
         {{0, 0}, {64, 46}, {128, 136}, {192, 222}, {255, 255}},
         {{0, 0}, {64, 42}, {128, 128}, {192, 212}, {255, 250}},
         {{0, 0}, {64, 34}, {128, 112}, {192, 192}, {255, 232}}},
        {"spare: sepia wash",
         {{0, 24}, {128, 150}, {255, 248}},
         {{0, 16}, {128, 128}, {255, 230}},
         {{0, 8}, {128, 96}, {255, 196}}},
        {"RB-2: red bright, soft",
         {{0, 20}, {128, 156}, {255, 255}},
         {{0, 6}, {128, 124}, {255, 242}},
         {{0, 8}, {128, 122}, {255, 236}}},
        {"MB-1: magenta bright",
         {{0, 16}, {128, 146}, {255, 255}},
         {{0, 0}, {128, 118}, {255, 238}},
         {{0, 18}, {128, 144}, {255, 255}}},
        {"spare: magenta dark",
         {{0, 8}, {64, 54}, {128, 116}, {192, 182}, {255, 238}},
         {{0, 0}, {64, 32}, {128, 92}, {192, 160}, {255, 222}},
         {{0, 10}, {64, 56}, {128, 116}, {192, 182}, {255, 238}}},
        {"RB-1: red bright, crisp",
         {{0, 10}, {64, 76}, {128, 146}, {192, 210}, {255, 255}},
         {{0, 4}, {64, 60}, {128, 128}, {192, 196}, {255, 248}},
         {{0, 4}, {64, 58}, {128, 126}, {192, 194}, {255, 244}}},
        {"RB-3: red bright, strong",
         {{0, 24}, {64, 92}, {128, 162}, {192, 222}, {255, 255}},
         {{0, 4}, {64, 58}, {128, 124}, {192, 192}, {255, 244}},
         {{0, 10}, {64, 60}, {128, 122}, {192, 188}, {255, 238}}},
    };
    return sets;
}

// ---- Cubes ----------------------------------------------------------------------------------

struct Rgb {
    double r, g, b;
};

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }

double luma(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
double dot(Rgb a, Rgb b) { return a.r * b.r + a.g * b.g + a.b * b.b; }
Rgb grey(double v) { return {v, v, v}; }
Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smoothstep(double e0, double e1, double x) {
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
// Contrast about the middle grey that keeps 0 and 1 in place; amount 0 is the identity.
double sCurve(double v, double amount) {
    v = clamp01(v);
    double s = v * v * (3 - 2 * v);
    return v + (s - v) * amount;
}
Rgb saturate(Rgb c, double amount) {
    double l = luma(c);
    return grey(l) + (c - grey(l)) * amount;
}
Rgb powRgb(Rgb c, Rgb exponent) {
    return {std::pow(clamp01(c.r), exponent.r), std::pow(clamp01(c.g), exponent.g),
            std::pow(clamp01(c.b), exponent.b)};
}

struct CubeDesign {
    const char* name;
    std::function<Rgb(Rgb)> grade;
};

// Teal and orange: warm hues (skin, sunlight) are pulled toward orange, cool ones and greens
// toward teal, under an S contrast; blacks go to a deep blue, highlights to a warm cream.
Rgb cinematic(Rgb c) {
    const Rgb orange = {0.55, 0.12, -0.45};  // orange minus grey
    double l = luma(c);
    double contrast = sCurve(l, 0.55);
    Rgb chroma = c - grey(l);
    double along = dot(chroma, orange) / dot(orange, orange);
    Rgb graded = grey(contrast) + chroma * 0.55 + orange * (along * 0.75);
    // Foliage leans to teal as well: green chroma lends blue.
    graded.b += std::max(0.0, chroma.g) * 0.6;
    double shadow = (1 - contrast) * (1 - contrast);
    graded = graded + Rgb{-0.07, 0.025, 0.05} * (shadow * contrast * 4) + Rgb{0.05, 0.015, -0.05} * (contrast * contrast);
    Rgb blackLift = {0.0, 2.0 / 255.0, 21.0 / 255.0};
    return graded + blackLift * (shadow * (1 - contrast));
}

// Sepia print: tone from a warm black through brown mid tones to a cream white, slightly faded.
Rgb sepia1930(Rgb c) {
    double l = sCurve(luma(c), 0.35);
    const Rgb black = {0.09, 0.06, 0.035};
    const Rgb mid = {0.60, 0.45, 0.30};
    const Rgb white = {0.96, 0.91, 0.80};
    return l < 0.5 ? mix(black, mid, l / 0.5) : mix(mid, white, (l - 0.5) / 0.5);
}

// Faded colour film: low saturation, lifted green-blue blacks, soft warm highlights.
Rgb film1960(Rgb c) {
    Rgb soft = saturate(c, 0.7);
    soft = {sCurve(soft.r, 0.2), sCurve(soft.g, 0.2), sCurve(soft.b, 0.2)};
    return Rgb{0.075, 0.085, 0.11} + soft * Rgb{0.90, 0.85, 0.74};
}

// Moonlight: cool, darker and desaturated, with blue lifted into the shadows.
Rgb fullMoon(Rgb c) {
    Rgb cool = saturate(c, 0.5);
    cool = powRgb(cool, {1.18, 1.1, 1.0}) * Rgb{0.84, 0.93, 1.08};
    return cool + Rgb{0.01, 0.025, 0.07} * (1 - luma(cool));
}

// Firelight: warm white balance, a red glow in the shadows, slightly richer colour.
Rgb campfire(Rgb c) {
    Rgb warm = saturate(c, 1.1) * Rgb{1.12, 0.97, 0.76};
    double l = luma(warm);
    return powRgb(warm, {0.92, 1.0, 1.1}) + Rgb{0.06, 0.02, 0.0} * ((1 - l) * (1 - l));
}

// Golden hour: golden highlights, orange mid tones, faintly violet shadows.
Rgb sundown(Rgb c) {
    Rgb rich = saturate(c, 1.15);
    double l = luma(rich);
    double highlight = smoothstep(0.35, 1.0, l);
    double shadow = 1 - smoothstep(0.0, 0.45, l);
    Rgb tinted = rich * Rgb{1.06, 0.98, 0.84};
    tinted = tinted + Rgb{0.08, 0.04, -0.06} * highlight + Rgb{0.03, -0.01, 0.05} * shadow;
    double contrast = sCurve(luma(tinted), 0.25) - luma(tinted);
    return tinted + grey(contrast);
}

const std::vector<CubeDesign>& cubeDesigns() {
    static const std::vector<CubeDesign> designs = {
        {"Cinematic: teal and orange", cinematic}, {"1930: sepia", sepia1930},
        {"1960: faded film", film1960},             {"Full Moon: cool night", fullMoon},
        {"Campfire: warm glow", campfire},          {"Sundown: golden hour", sundown},
    };
    return designs;
}

uint8_t toByte(double v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0)); }

// ---- Output ---------------------------------------------------------------------------------

void writeBytes(std::ostream& out, const uint8_t* bytes, size_t count, size_t perLine) {
    for (size_t i = 0; i < count; i += perLine) {
        out << "   ";
        for (size_t k = i; k < std::min(count, i + perLine); ++k) out << ' ' << static_cast<int>(bytes[k]) << ',';
        out << '\n';
    }
}

std::string generate() {
    std::ostringstream out;
    out << "// Generated by tools/gen_look_data.cpp (build target regen_look_data); do not edit.\n"
           "// Layout: engine/filters/ZrLookData.h.\n\n"
           "#include \"engine/filters/ZrLookData.h\"\n\n";

    out << "const uint8_t kLookCubes[kLookCubeCount * kLookCubeBytes] = {\n";
    const auto& cubes = cubeDesigns();
    for (size_t n = 0; n < cubes.size(); ++n) {
        out << "    // cube " << n << ", " << cubes[n].name << "; one line per (blue, green)\n";
        for (int b = 0; b < 9; ++b) {
            for (int g = 0; g < 9; ++g) {
                std::vector<uint8_t> row;
                for (int r = 0; r < 9; ++r) {
                    Rgb graded = cubes[n].grade({r / 8.0, g / 8.0, b / 8.0});
                    row.insert(row.end(), {toByte(graded.b), toByte(graded.g), toByte(graded.r), 255});
                }
                writeBytes(out, row.data(), row.size(), row.size());
            }
        }
    }
    out << "};\n\n";

    out << "const uint8_t kLookCurves[kLookCurveSetCount * kLookCurveSetBytes] = {\n";
    const auto& sets = curveSets();
    static const char* const kRowNames[] = {"red", "green", "blue"};
    for (size_t n = 0; n < sets.size(); ++n) {
        const Points* rows[] = {&sets[n].red, &sets[n].green, &sets[n].blue};
        for (int row = 0; row < 3; ++row) {
            out << "    // set " << n << ", " << sets[n].name << "; " << kRowNames[row] << '\n';
            Curve curve = monotoneCurve(*rows[row]);
            writeBytes(out, curve.data(), curve.size(), 16);
        }
    }
    out << "};\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gen_look_data OUTPUT.cpp\n";
        return 2;
    }
    if (cubeDesigns().size() != 6 || curveSets().size() != 61) {
        std::cerr << "gen_look_data: expected 6 cubes and 61 curve sets\n";
        return 1;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << generate();
    file.close();
    if (!file) {
        std::cerr << "gen_look_data: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
