// GIF: the first frame on its logical screen, written by giflib's own encoder from index rows and
// checked pixel for pixel in both layouts; broken and hostile files fail with their line, and
// huge announced sizes cost no memory.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrProperties.h"
#include "tests/io/IoFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

using iotest::TempFolder;
using Bytes = std::vector<uint8_t>;

// Colour i of every table the fixtures use; all distinct and none black.
GifColorType colour(int i) {
    return {static_cast<GifByteType>(20 + 29 * i), static_cast<GifByteType>(240 - 23 * i),
            static_cast<GifByteType>(90 + 41 * i)};
}

struct Frame {
    int left = 0, top = 0;
    std::vector<std::string> rows;  // one digit per pixel: its colour index
    int transparent = -1;           // graphic control block's transparent index; -1 none
    bool interlaced = false;
    bool reversedLocalTable = false;  // a local table with the global colours in reverse order
};

struct GifFixture {
    int width = 0, height = 0;
    int colours = 4;                // entries of the global table, a power of two
    std::vector<Frame> frames;
    bool extensionsFirst = false;   // a comment and an application block before the first frame
};

int appendOutput(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using Map = std::unique_ptr<ColorMapObject, MapDeleter>;

Map makeMap(int count, bool reversed) {
    std::vector<GifColorType> colours;
    for (int i = 0; i < count; ++i) colours.push_back(colour(reversed ? count - 1 - i : i));
    return Map(GifMakeMapObject(count, colours.data()));
}

// The GIF89a interlace: rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ....
std::vector<int> interlacedOrder(int height) {
    std::vector<int> order;
    for (int y = 0; y < height; y += 8) order.push_back(y);
    for (int y = 4; y < height; y += 8) order.push_back(y);
    for (int y = 2; y < height; y += 4) order.push_back(y);
    for (int y = 1; y < height; y += 2) order.push_back(y);
    return order;
}

Bytes writeGif(const GifFixture& fixture) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendOutput, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    EGifSetGifVersion(gif, true);
    bool ok = true;
    Map global = makeMap(fixture.colours, false);
    ok = ok && EGifPutScreenDesc(gif, fixture.width, fixture.height, 8, 0, global.get()) == GIF_OK;
    if (fixture.extensionsFirst) {
        ok = ok && EGifPutComment(gif, "first frame follows") == GIF_OK;
        const char application[] = "NETSCAPE2.0";
        const GifByteType loop[] = {1, 0, 0};
        ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, application) == GIF_OK &&
             EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (const Frame& frame : fixture.frames) {
        if (frame.transparent >= 0) {
            GraphicsControlBlock control{};
            control.DisposalMode = DISPOSAL_UNSPECIFIED;
            control.TransparentColor = frame.transparent;
            GifByteType block[4];
            size_t length = EGifGCBToExtension(&control, block);
            ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK;
        }
        const int width = static_cast<int>(frame.rows[0].size());
        const int height = static_cast<int>(frame.rows.size());
        Map local = frame.reversedLocalTable ? makeMap(fixture.colours, true) : nullptr;
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, width, height, frame.interlaced,
                                    local.get()) == GIF_OK;
        std::vector<int> order = interlacedOrder(height);
        if (!frame.interlaced)
            for (int y = 0; y < height; ++y) order[static_cast<size_t>(y)] = y;
        for (int y : order) {
            std::vector<GifPixelType> line;
            for (char digit : frame.rows[static_cast<size_t>(y)]) line.push_back(static_cast<GifPixelType>(digit - '0'));
            ok = ok && EGifPutLine(gif, line.data(), width) == GIF_OK;
        }
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    if (!ok) throw std::runtime_error("giflib could not write the fixture");
    return out;
}

// Expected pixels, one character each: '.' transparent (0, 0, 0, 0), '#' opaque black, a digit
// the global table's colour of that index, opaque.
cv::Mat expectedRgba(const std::vector<std::string>& rows) {
    cv::Mat rgba(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), CV_8UC4);
    for (int y = 0; y < rgba.rows; ++y)
        for (int x = 0; x < rgba.cols; ++x) {
            const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            const GifColorType rgb = colour(c - '0');
            rgba.at<cv::Vec4b>(y, x) = c == '.' ? cv::Vec4b(0, 0, 0, 0)
                                      : c == '#' ? cv::Vec4b(0, 0, 0, 255)
                                                 : cv::Vec4b(rgb.Red, rgb.Green, rgb.Blue, 255);
        }
    return rgba;
}

std::string repeat(const std::string& pattern, size_t length) {
    std::string text;
    while (text.size() < length) text += pattern;
    text.resize(length);
    return text;
}

struct PixelCase {
    const char* name;
    GifFixture fixture;
    std::vector<std::string> expected;
};

TEST(DecodeGif, FirstFrameOnItsScreenWithTransparency) {
    const PixelCase cases[] = {
        {"3 x 2 with a transparent index", {3, 2, 4, {{0, 0, {"012", "310"}, 1}}}, {"0.2", "3.0"}},
        {"a local table before the global one",
         {4, 1, 4, {{0, 0, {"0123"}, -1, false, true}}}, {"3210"}},
        {"a frame inside the screen at an offset",
         {4, 3, 4, {{1, 1, {"01", "23"}}}}, {"....", ".01.", ".23."}},
        {"a frame past the right and bottom edges",
         {3, 3, 4, {{1, 1, {"012", "123", "230"}, 2}}}, {"...", ".01", ".1."}},
        {"a frame wholly outside the screen", {2, 2, 4, {{5, 0, {"01", "23"}}}}, {"..", ".."}},
        {"a frame 65535 pixels wide on a screen 4 wide",
         {4, 2, 4, {{0, 0, {repeat("0123", 65535), repeat("3210", 65535)}}}}, {"0123", "3210"}},
        {"interlaced rows land in their places",
         {2, 11, 8, {{0, 0, {"01", "12", "23", "34", "45", "56", "67", "70", "01", "12", "23"}, -1, true}}},
         {"01", "12", "23", "34", "45", "56", "67", "70", "01", "12", "23"}},
        {"indices past a two-colour table are opaque black", {4, 1, 2, {{0, 0, {"0123"}}}}, {"01##"}},
        {"extensions skipped and later frames ignored",
         {3, 1, 4, {{0, 0, {"012"}, 0}, {0, 0, {"333"}}}, true}, {".12"}},
    };
    TempFolder folder;
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("frame.gif");
        iotest::writeBytes(path, writeGif(c.fixture));
        const cv::Mat expected = expectedRgba(c.expected);

        cv::Mat file;
        ZrMetadata metadata;
        ASSERT_TRUE(decodeImageFile(path, file, metadata));
        ASSERT_EQ(file.type(), CV_8UC4);
        EXPECT_TRUE(file.isContinuous());
        ASSERT_EQ(file.size(), expected.size());
        EXPECT_EQ(iotest::maxDifference(file, expected), 0);
        ASSERT_NE(metadata.properties(), nullptr);
        EXPECT_EQ(metadata.properties()->integer("PixelWidth"), c.fixture.width);
        EXPECT_EQ(metadata.properties()->integer("PixelHeight"), c.fixture.height);

        // The load's layout: the same pixels with red and blue swapped.
        cv::Mat bgra, expectedBgra;
        ZrMetadata loaded;
        ASSERT_TRUE(loadOrientedImage(path, loaded, bgra));
        cv::cvtColor(expected, expectedBgra, cv::COLOR_RGBA2BGRA);
        ASSERT_EQ(bgra.size(), expected.size());
        EXPECT_EQ(iotest::maxDifference(bgra, expectedBgra), 0);
    }
}

// Byte surgery for what giflib's encoder refuses to write. Offsets: the screen's size at 6, its
// flags at 10, the global table from 13.
Bytes withScreen(Bytes gif, int width, int height) {
    const uint8_t size[] = {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                            static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    std::memcpy(gif.data() + 6, size, 4);
    return gif;
}

size_t globalTableBytes(const Bytes& gif) { return gif[10] & 0x80 ? 3u << ((gif[10] & 7) + 1) : 0; }

Bytes withoutGlobalTable(Bytes gif) {
    const size_t table = globalTableBytes(gif);
    gif[10] &= 0x7F;
    gif.erase(gif.begin() + 13, gif.begin() + 13 + static_cast<long>(table));
    return gif;
}

// The screen and global table of gif, then records of one's own.
Bytes withRecords(const Bytes& gif, std::initializer_list<Bytes> records) {
    Bytes out(gif.begin(), gif.begin() + 13 + static_cast<long>(globalTableBytes(gif)));
    for (const Bytes& record : records) out.insert(out.end(), record.begin(), record.end());
    return out;
}

// An image descriptor: position, size, no local table, not interlaced.
Bytes descriptor(int left, int top, int width, int height) {
    return {0x2C, static_cast<uint8_t>(left), static_cast<uint8_t>(left >> 8), static_cast<uint8_t>(top),
            static_cast<uint8_t>(top >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0};
}

Bytes noisyGif(int width, int height) {
    GifFixture fixture{width, height, 8, {{0, 0, {}}}};
    uint32_t state = 7;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            row.push_back(static_cast<char>('0' + (state >> 16) % 8));
        }
        fixture.frames[0].rows.push_back(row);
    }
    return writeGif(fixture);
}

// 2 x 2 pixels of index 0 with a four-colour global table.
Bytes smallGif() { return writeGif({2, 2, 4, {{0, 0, {"00", "00"}}}}); }

// A 2 x 2 image with a four-colour global table and this LZW data.
Bytes lzw(const Bytes& data) { return withRecords(smallGif(), {descriptor(0, 0, 2, 2), data, {0x3B}}); }

TEST(DecodeGif, BrokenFilesFailWithTheirLine) {
    const Bytes valid = noisyGif(40, 30);
    Bytes half = valid;
    half.resize(valid.size() / 2);
    const size_t descriptorEnd = 13 + globalTableBytes(valid) + 10;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"cut in half", half},
        {"cut after the image descriptor", Bytes(valid.begin(), valid.begin() + static_cast<long>(descriptorEnd))},
        {"no colour table anywhere", withoutGlobalTable(smallGif())},
        {"no image before the trailer", withRecords(smallGif(), {{0x3B}})},
        {"a screen of 0 x 0", withScreen(smallGif(), 0, 0)},
        {"an unknown record", withRecords(smallGif(), {{0x42, 0x3B}})},
        // LZW data after a 2 x 2 image descriptor, codes of 3 bits, least significant bit first.
        {"an undefined code after the clear", lzw({2, 2, 0x3C, 0x00, 0})},  // clear, 7
        {"the next free code with nothing before it", lzw({2, 2, 0x34, 0x00, 0})},  // clear, 6
        {"end of information before any pixel", lzw({2, 1, 0x2C, 0})},  // clear, end
        {"a minimum code size of 11", lzw({11, 8, 0x00, 0xF8, 0x7F, 0, 0, 0, 0, 0, 0})},
        {"data blocks that never end", lzw({2, 255})},
    };
    TempFolder folder;
    // Undamaged, the same files decode, so each failure is the damage's: clear, four zeros
    // (the last at 4 bits, the table having reached 8 entries) and end.
    for (const Bytes& whole : {valid, smallGif(), lzw({2, 3, 0x04, 0x00, 0x05, 0})}) {
        const std::string path = folder.path("whole.gif");
        iotest::writeBytes(path, whole);
        cv::Mat image;
        ZrMetadata metadata;
        EXPECT_TRUE(decodeImageFile(path, image, metadata));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("broken.gif");
        iotest::writeBytes(path, c.bytes);
        test::LogCapture log;
        cv::Mat image;
        ZrMetadata metadata;
        EXPECT_FALSE(decodeImageFile(path, image, metadata));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"E Unable to get CGImage"});
        cv::Mat bgra;
        EXPECT_FALSE(loadOrientedImage(path, metadata, bgra));
    }
}

// Decodes path in a child whose address space may grow by only 256 MiB: a decoder that allocated
// for the announced size would fail there with another line instead of being refused first.
// Exit 0: failed with exactly line; 1: decoded; 2: other lines.
int decodeWithBoundedMemory(const std::string& path, const std::string& line) {
    pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        rlimit space{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0) _exit(3);
        test::LogCapture log;
        cv::Mat image;
        ZrMetadata metadata;
        if (decodeImageFile(path, image, metadata)) _exit(1);
        _exit(log.lines() == std::vector<std::string>{line} ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DecodeGif, HugeAnnouncedSizesCostNoMemory) {
    // 16384 x 16384 is the largest square of the budget; one pixel more in either side is over.
    const struct {
        const char* name;
        Bytes bytes;
        const char* line;
    } cases[] = {
        {"a screen of 65535 x 65535", withScreen(smallGif(), 65535, 65535),
         "E Image too large to decode: 65535 x 65535"},
        {"a screen of 16385 x 16384", withScreen(smallGif(), 16385, 16384),
         "E Image too large to decode: 16385 x 16384"},
        {"a frame of 65535 x 65535 on a small screen, data cut",
         withRecords(withScreen(smallGif(), 8, 8), {descriptor(0, 0, 65535, 65535), {2, 255}, Bytes(255, 0xA5)}),
         "E Unable to get CGImage"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path("huge.gif");
        iotest::writeBytes(path, c.bytes);
        EXPECT_EQ(decodeWithBoundedMemory(path, c.line), 0);
    }
}

}  // namespace
