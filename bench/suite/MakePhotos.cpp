// Generates the benchmark's photos: content that codecs and filters treat like a real photo
// (smooth gradients at several scales, soft-edged shapes, texture and sensor-like grain), never
// flat colour, which every codec compresses and decodes unrealistically fast.
//
//     tessel_make_photos OUT WIDTH HEIGHT NAME [SEED] [FORMATS]
//
// writes OUT/NAME.<format> for each of the comma-separated FORMATS (default "jpg,png,ppm,y4m"):
// JPEG at quality 92 as a camera would, PNG, binary PPM and a 4:2:0 Y4M frame (raw input for
// the peers' encoders).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Uniform noise in [-1, 1] on a coarse grid, enlarged smoothly to the full size.
cv::Mat smoothField(cv::RNG& rng, cv::Size size, int cells) {
    int cw = std::max(2, cells), ch = std::max(2, cells * size.height / std::max(1, size.width));
    cv::Mat coarse(ch, cw, CV_32FC3);
    rng.fill(coarse, cv::RNG::UNIFORM, cv::Scalar::all(-1), cv::Scalar::all(1));
    cv::Mat field;
    cv::resize(coarse, field, size, 0, 0, cv::INTER_CUBIC);
    return field;
}

cv::Mat photo(cv::Size size, uint64_t seed) {
    cv::RNG rng(seed);
    // Sky-to-ground base gradient.
    cv::Mat image(size, CV_32FC3);
    for (int y = 0; y < size.height; ++y) {
        float v = float(y) / float(size.height);
        cv::Vec3f top(210, 160, 110), bottom(60, 110, 90);
        cv::Vec3f row = top * (1 - v) + bottom * v;
        image.row(y).setTo(cv::Scalar(row[0], row[1], row[2]));
    }
    // Light at three scales, mostly shared by the channels as in a real scene, a little colour.
    for (auto [cells, light, colour] : {std::tuple{4, 40.0, 12.0}, {24, 18.0, 6.0}, {160, 10.0, 3.0}}) {
        cv::Mat field = smoothField(rng, size, cells);
        cv::Mat shared;
        cv::transform(field, shared, cv::Matx33f::all(1.f / 3.f));
        image += shared * light + field * colour;
    }
    // Foliage-like detail a few pixels across: what keeps a JPEG of a photo from being tiny.
    image += smoothField(rng, size, std::max(8, size.width / 5)) * 14.0;

    // Soft-edged objects: edges are what makes JPEG and sharpening work.
    cv::Mat shapes(size, CV_32FC3, cv::Scalar::all(0));
    int scale = std::max(size.width, size.height);
    for (int i = 0; i < 60; ++i) {
        cv::Point centre(rng.uniform(0, size.width), rng.uniform(0, size.height));
        int radius = rng.uniform(scale / 80, scale / 10);
        cv::Scalar colour(rng.uniform(-60, 60), rng.uniform(-60, 60), rng.uniform(-60, 60));
        if (i % 2)
            cv::circle(shapes, centre, radius, colour, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(shapes, centre, centre + cv::Point(radius, radius / 2), colour, cv::FILLED,
                          cv::LINE_AA);
    }
    cv::GaussianBlur(shapes, shapes, cv::Size(0, 0), scale / 1500.0 + 0.5);
    image += shapes;

    // Fine texture and grain.
    cv::Mat grain(size, CV_32FC3);
    rng.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(4));
    image += grain;

    cv::Mat out;
    image.convertTo(out, CV_8UC3);
    return out;
}

bool writeY4m(const std::string& path, const cv::Mat& bgr) {
    cv::Mat even = bgr(cv::Rect(0, 0, bgr.cols & ~1, bgr.rows & ~1));
    cv::Mat yuv;
    cv::cvtColor(even, yuv, cv::COLOR_BGR2YUV_I420);
    std::ofstream out(path, std::ios::binary);
    out << "YUV4MPEG2 W" << even.cols << " H" << even.rows << " F25:1 Ip A1:1 C420jpeg\nFRAME\n";
    out.write(reinterpret_cast<const char*>(yuv.data), std::streamsize(yuv.total() * yuv.elemSize()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: tessel_make_photos OUT WIDTH HEIGHT NAME [SEED] [FORMATS]\n");
        return 2;
    }
    const std::string out = argv[1];
    const cv::Size size(std::atoi(argv[2]), std::atoi(argv[3]));
    const std::string name = argv[4];
    const uint64_t seed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1;
    const std::string formats = argc > 6 ? argv[6] : "jpg,png,ppm,y4m";
    if (size.width < 2 || size.height < 2) {
        std::fprintf(stderr, "tessel_make_photos: bad size\n");
        return 2;
    }

    const cv::Mat image = photo(size, seed);
    std::stringstream list(formats);
    for (std::string format; std::getline(list, format, ',');) {
        const std::string path = out + "/" + name + "." + format;
        bool ok = false;
        if (format == "jpg")
            ok = cv::imwrite(path, image, {cv::IMWRITE_JPEG_QUALITY, 92});
        else if (format == "png" || format == "ppm")
            ok = cv::imwrite(path, image);
        else if (format == "y4m")
            ok = writeY4m(path, image);
        if (!ok) {
            std::fprintf(stderr, "tessel_make_photos: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
