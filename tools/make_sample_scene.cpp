// Paints the sample photograph that the effect thumbnails are rendered from: a lake landscape
// at dusk (sky gradient, sun and clouds, two mountain ranges, a house on the shore, the lake
// with a rippled reflection and a flowered meadow), so that every effect has colour, edges,
// smooth gradients and fine texture to work on. Deterministic: the same bytes on every run.
//
// Usage: make_sample_scene OUTPUT.png [SIDE]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

cv::Vec3f bgr(float r, float g, float b) { return {b / 255.0f, g / 255.0f, r / 255.0f}; }

cv::Vec3f mixColour(const cv::Vec3f& a, const cv::Vec3f& b, float t) { return a * (1 - t) + b * t; }

// A ridge line in 0..1 of the height, from a few fixed sines.
float ridge(float x, float base, float amplitude, float phase) {
    return base - amplitude * (0.55f * std::sin(x * 7.1f + phase) + 0.3f * std::sin(x * 17.3f + 2 * phase) +
                               0.15f * std::sin(x * 41.0f + 3 * phase));
}

cv::Mat paint(int side) {
    const float horizon = 0.62f;
    cv::Mat scene(side, side, CV_32FC3);
    std::mt19937 random(20240611u);
    std::normal_distribution<float> grain(0.0f, 1.0f);

    const cv::Vec3f skyTop = bgr(38, 78, 160), skyLow = bgr(250, 196, 140);
    const cv::Vec3f sunColour = bgr(255, 244, 214);
    const float sunX = 0.70f, sunY = 0.42f, sunR = 0.055f;
    for (int y = 0; y < side; ++y) {
        float v = static_cast<float>(y) / side;
        for (int x = 0; x < side; ++x) {
            float u = static_cast<float>(x) / side;
            float t = std::pow(std::min(v / horizon, 1.0f), 1.6f);
            cv::Vec3f c = mixColour(skyTop, skyLow, t);
            float d = std::hypot(u - sunX, v - sunY);
            float glow = std::exp(-d * d / (2 * 0.09f * 0.09f));
            c = mixColour(c, bgr(255, 210, 150), 0.6f * glow);
            if (d < sunR) c = sunColour;
            scene.at<cv::Vec3f>(y, x) = c;
        }
    }

    // Clouds: soft light ellipses, blurred into the sky.
    cv::Mat clouds = cv::Mat::zeros(side, side, CV_32F);
    const float cloudSpec[][4] = {{0.22f, 0.16f, 0.16f, 0.035f}, {0.34f, 0.19f, 0.12f, 0.03f},
                                  {0.78f, 0.12f, 0.14f, 0.028f}, {0.55f, 0.27f, 0.10f, 0.02f}};
    for (const auto& c : cloudSpec)
        cv::ellipse(clouds, cv::Point(cvRound(c[0] * side), cvRound(c[1] * side)),
                    cv::Size(cvRound(c[2] * side), cvRound(c[3] * side)), 0, 0, 360, cv::Scalar(1), cv::FILLED,
                    cv::LINE_AA);
    cv::GaussianBlur(clouds, clouds, cv::Size(), side * 0.012);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            scene.at<cv::Vec3f>(y, x) = mixColour(scene.at<cv::Vec3f>(y, x), bgr(255, 236, 228),
                                                  0.85f * clouds.at<float>(y, x));

    // Mountains: a hazy far range and a darker near range with a lit flank.
    for (int x = 0; x < side; ++x) {
        float u = static_cast<float>(x) / side;
        float far = ridge(u, 0.50f, 0.07f, 0.4f);
        float near = ridge(u + 0.31f, 0.57f, 0.05f, 1.7f);
        for (int y = 0; y < cvRound(horizon * side); ++y) {
            float v = static_cast<float>(y) / side;
            cv::Vec3f& c = scene.at<cv::Vec3f>(y, x);
            if (v > far) c = mixColour(bgr(112, 122, 158), bgr(150, 150, 175), (v - far) * 4);
            if (v > near) {
                float slope = ridge(u + 0.312f, 0.57f, 0.05f, 1.7f) - near;
                c = mixColour(bgr(46, 72, 58), bgr(96, 112, 66), std::clamp(0.5f - slope * 300, 0.0f, 1.0f));
            }
        }
    }

    // A house on the shore: warm wall, red roof, a lit window.
    const int shore = cvRound(horizon * side);
    cv::Mat sceneView = scene;
    cv::Rect wall(cvRound(0.18f * side), shore - cvRound(0.07f * side), cvRound(0.11f * side), cvRound(0.07f * side));
    cv::rectangle(sceneView, wall, cv::Scalar(bgr(226, 204, 172)), cv::FILLED);
    std::vector<cv::Point> roof = {{wall.x - cvRound(0.012f * side), wall.y},
                                   {wall.x + wall.width / 2, wall.y - cvRound(0.045f * side)},
                                   {wall.x + wall.width + cvRound(0.012f * side), wall.y}};
    cv::fillConvexPoly(sceneView, roof, cv::Scalar(bgr(172, 44, 32)), cv::LINE_AA);
    cv::rectangle(sceneView,
                  cv::Rect(wall.x + wall.width / 5, wall.y + wall.height / 4, wall.width / 5, wall.height / 3),
                  cv::Scalar(bgr(255, 214, 120)), cv::FILLED);
    cv::rectangle(sceneView,
                  cv::Rect(wall.x + wall.width * 3 / 5, wall.y + wall.height / 3, wall.width / 5, wall.height * 2 / 3),
                  cv::Scalar(bgr(92, 58, 40)), cv::FILLED);

    // The lake: the scene above mirrored, darkened and tinted, with rippled rows.
    const int lakeEnd = cvRound(0.80f * side);
    for (int y = shore; y < lakeEnd; ++y) {
        float depth = static_cast<float>(y - shore) / (lakeEnd - shore);
        int ripple = cvRound(std::sin(y * 1.3f) * 2.0f * (0.3f + depth));
        int mirrored = std::max(0, 2 * shore - y - 1);
        for (int x = 0; x < side; ++x) {
            int sx = std::clamp(x + ripple, 0, side - 1);
            cv::Vec3f c = scene.at<cv::Vec3f>(mirrored, sx);
            scene.at<cv::Vec3f>(y, x) = mixColour(c * 0.78f, bgr(30, 70, 96), 0.25f + 0.3f * depth);
        }
    }

    // The meadow: textured green with scattered red, yellow and white flowers.
    for (int y = lakeEnd; y < side; ++y) {
        float depth = static_cast<float>(y - lakeEnd) / (side - lakeEnd);
        for (int x = 0; x < side; ++x) {
            float n = 0.06f * grain(random);
            cv::Vec3f c = mixColour(bgr(92, 142, 52), bgr(44, 96, 30), depth);
            scene.at<cv::Vec3f>(y, x) = c * (1 + n);
        }
    }
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const cv::Vec3f flowers[] = {bgr(220, 40, 50), bgr(250, 214, 60), bgr(245, 245, 240), bgr(170, 70, 200)};
    for (int i = 0; i < side / 3; ++i) {
        float fy = lakeEnd + unit(random) * (side - lakeEnd);
        float fx = unit(random) * side;
        int radius = std::max(1, cvRound((0.004f + 0.008f * (fy - lakeEnd) / (side - lakeEnd)) * side));
        cv::circle(sceneView, cv::Point(cvRound(fx), cvRound(fy)), radius, cv::Scalar(flowers[i % 4]), cv::FILLED,
                   cv::LINE_AA);
    }

    // A little sensor noise everywhere, as a photograph has.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) scene.at<cv::Vec3f>(y, x) += cv::Vec3f::all(0.012f * grain(random));

    cv::Mat bytes;
    scene.convertTo(bytes, CV_8UC3, 255.0);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_sample_scene OUTPUT.png [SIDE]\n";
        return 2;
    }
    int side = argc == 3 ? std::atoi(argv[2]) : 512;
    if (side < 16 || side > 4096) {
        std::cerr << "make_sample_scene: SIDE must be 16..4096\n";
        return 2;
    }
    if (!cv::imwrite(argv[1], paint(side))) {
        std::cerr << "make_sample_scene: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
