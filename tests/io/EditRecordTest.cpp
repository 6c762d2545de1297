// The edit record in a saved photo's XMP: written by each encoder beside the XMP the source
// carried, read back by Exiv2 itself (and, for HEIC, from libheif's XMP block), and read by the
// engine with a reason whenever there is nothing usable.

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <opencv2/imgproc.hpp>

#include "engine/api/ZrRecipe.h"
#include "engine/api/ZrSavedEdit.h"
#include "engine/io/ZrEditRecord.h"
#include "engine/io/ZrImageIO.h"
#include "engine/io/ZrSaveCheck.h"
#include "tests/io/IoFixtures.h"

namespace {

using iotest::TempFolder;

// Spelled out here rather than taken from the engine, so that a change of the file format shows.
constexpr const char* kNamespace = "urn:tessel:edit:1.0/";
// A well-formed fingerprint: 64 hex digits, the same 16 repeated four times. It is not computed
// from any picture here, so the tests exercise how the record is stored and read, not whether it
// matches an original.
const std::string kSha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The static local runs the lambda on the first call and does nothing afterwards, so each test can
// call this freely. Exiv2 throws when a key is built with a prefix it does not know, so this must
// run before any Xmp.tessel key is used.
void registerNamespace() {
    static bool registered = [] {
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs(kNamespace, "tessel");
        return true;
    }();
    (void)registered;
}

// The file's XMP as Exiv2 parses it: its own reader for JPEG and PNG, libheif's XMP block for
// HEIC (Exiv2's HEIF reader does not follow libheif's item locations).
Exiv2::XmpData readXmp(const std::string& path) {
    // Registering here also covers xmpText, which builds Xmp.tessel keys itself but is only handed
    // data that came from this function.
    registerNamespace();
    Exiv2::XmpData xmp;
    std::vector<uint8_t> head = iotest::readBytes(path);
    // ISO media files such as HEIC start with a four-byte box size followed by the type "ftyp", so
    // the test looks at bytes 4 to 7. The size check comes first so that the comparison stays
    // inside the buffer.
    if (head.size() > 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) {
        heif_context* context = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        if (heif_context_read_from_file(context, path.c_str(), nullptr).code == heif_error_Ok &&
            heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
            heif_item_id id = 0;
            // At most one ID is asked for, so a result of 1 means at least one such block exists.
            // With none, or if the file cannot be opened, the returned data stays empty and the
            // lookups by key then yield empty strings.
            if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "mime", &id, 1) == 1) {
                // The string is given the block's full size first, because libheif then copies
                // straight into its buffer.
                std::string packet(heif_image_handle_get_metadata_size(handle, id), '\0');
                heif_image_handle_get_metadata(handle, id, packet.data());
                Exiv2::XmpParser::decode(xmp, packet);
            }
            // The handle is released only where it was obtained, while the context is freed on
            // both paths.
            heif_image_handle_release(handle);
        }
        heif_context_free(context);
        return xmp;
    }
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    return image->xmpData();
}

// An absent key gives an empty string, so a test can compare against "" to say that a property was
// not written. An absent property and an empty one look the same here.
std::string xmpText(const Exiv2::XmpData& xmp, const std::string& key) {
    auto found = xmp.findKey(Exiv2::XmpKey(key));
    return found == xmp.end() ? std::string() : found->toString();
}

// A camera JPEG whose XMP has a title, a rating and the record of an earlier edit.
std::string writeSource(const TempFolder& folder) {
    registerNamespace();
    const std::string path = folder.path("camera.jpg");
    cv::Mat bgr;
    cv::cvtColor(iotest::testPicture(48, 32), bgr, cv::COLOR_BGRA2BGR);
    iotest::writeWithOpenCv(path, bgr);
    iotest::setExif(path, {{"Exif.Image.Make", "Acme"},
                           {"Exif.Image.Model", "Model One"},
                           {"Exif.Photo.DateTimeOriginal", "2020:01:02 03:04:05"},
                           {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                           {"Exif.GPSInfo.GPSLatitude", "12/1 30/1 0/1"}},
                    iotest::iccProfile("RGB ", 1));
    // The file is opened again after setExif and read before it is changed, because writeMetadata
    // stores what the image object holds. Without readMetadata the Exif written above would not be
    // carried over.
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    // Exiv2 takes the leading lang= as a language qualifier, not as part of the title. It prints
    // the qualifier back with quotes, which is why the test expects lang="x-default" in front of
    // the same words.
    image->xmpData()["Xmp.dc.title"] = "lang=x-default Harbour at dawn";
    image->xmpData()["Xmp.xmp.Rating"] = "4";
    // All three properties of the old record are filled with values that differ from those the
    // tests write, so a leftover shows up both when a new record is set and when none is.
    image->xmpData()["Xmp.tessel.recipe"] = "{\"version\": 1, \"filters\": []}";
    image->xmpData()["Xmp.tessel.original"] = "Old/elsewhere.jpg";
    image->xmpData()["Xmp.tessel.originalSha256"] = std::string(64, 'f');
    image->writeMetadata();
    return path;
}

std::string recipeText() {
    return serializeRecipe({{"adjust", {{"exposure", 0.7}, {"contrast", 0.35}}}, {"vignette", {{"radius", 0.4}}}});
}

TEST(EditRecord, EachFormatCarriesTheRecordBesideTheSourcesXmp) {
    TempFolder folder;
    ZrMetadata input;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(writeSource(folder), input, bgra));
    // The ampersand, quotes and angle brackets are characters XML gives a meaning to, so the name
    // survives only if it is escaped on writing and unescaped on reading.
    const ZrEditRecord record{recipeText(), {"Trips/Harbour & \"dawn\" <1>.jpg", kSha256}};
    for (const char* name : {"saved.jpg", "saved.png", "saved.heic"}) {
        SCOPED_TRACE(name);
        for (bool recorded : {true, false}) {
            SCOPED_TRACE(recorded ? "with a record" : "without one");
            // Each pass starts from a fresh copy. The loaded metadata stays untouched, because
            // checkSavedImage below compares the saved file against it.
            ZrMetadata metadata = input;
            metadata.setOrientation(1);
            metadata.setPixelSize(bgra.cols, bgra.rows);
            metadata.setDateTimeDigitized("2021:03:07 09:05:02");
            if (recorded) metadata.setEditRecord(record);
            const std::string path = folder.path(name);
            ASSERT_TRUE(encodeImageFile(bgra, metadata, path));

            Exiv2::XmpData xmp = readXmp(path);
            EXPECT_EQ(xmpText(xmp, "Xmp.dc.title"), "lang=\"x-default\" Harbour at dawn");
            EXPECT_EQ(xmpText(xmp, "Xmp.xmp.Rating"), "4");
            EXPECT_EQ(xmpText(xmp, "Xmp.tessel.recipe"), recorded ? record.recipe : "");
            EXPECT_EQ(xmpText(xmp, "Xmp.tessel.original"), recorded ? record.origin.original : "");
            EXPECT_EQ(xmpText(xmp, "Xmp.tessel.originalSha256"), recorded ? kSha256 : "");

            ZrEditRecordRead read = readEditRecord(path);
            if (recorded) {
                // This has to be an ASSERT: the next line dereferences the optional, which must
                // not happen when it is empty.
                ASSERT_TRUE(read.record) << read.reason;
                EXPECT_EQ(*read.record, record);
            } else {
                EXPECT_FALSE(read.record) << "the source's own record is not passed on";
                EXPECT_EQ(read.reason, "no edit is recorded");
            }
            ZrSaveCheckReport report = checkSavedImage(path, input, bgra.cols, bgra.rows);
            EXPECT_TRUE(report.passed()) << report.text();
        }
    }
}

TEST(EditRecord, AJpegLeavesOutARecordTooLongForItsXmpSegment) {
    TempFolder folder;
    ZrMetadata input;
    cv::Mat bgra;
    ASSERT_TRUE(loadOrientedImage(writeSource(folder), input, bgra));
    // 900 steps: a recipe of about 80 KB, more than one JPEG segment holds.
    std::vector<ZrRecipeStep> steps(900, ZrRecipeStep{"adjust", {{"exposure", 0.612345}, {"contrast", 0.387654}}});
    const ZrEditRecord record{serializeRecipe(steps), {"a.jpg", kSha256}};
    // A JPEG segment stores its length in two bytes, at most 65535, so the recipe alone cannot
    // fit. If the serializer ever became more compact, the test would stop here instead of failing
    // further down for an unclear reason.
    ASSERT_GT(record.recipe.size(), size_t(65536));
    // The PNG is the counterpart: the same record must come through there, which shows that the
    // JPEG's segment limit is the cause and not the record.
    for (const char* name : {"long.jpg", "long.png"}) {
        SCOPED_TRACE(name);
        ZrMetadata metadata = input;
        metadata.setEditRecord(record);
        const std::string path = folder.path(name);
        ASSERT_TRUE(encodeImageFile(bgra, metadata, path));
        Exiv2::XmpData xmp = readXmp(path);
        EXPECT_EQ(xmpText(xmp, "Xmp.xmp.Rating"), "4") << "the rest of the XMP is written";
        bool jpeg = std::string(name).ends_with(".jpg");
        // One comparison covers both formats: for the JPEG the recipe must be empty, for the PNG
        // it must not be.
        EXPECT_EQ(xmpText(xmp, "Xmp.tessel.recipe").empty(), jpeg);
        EXPECT_EQ(readEditRecord(path).record.has_value(), !jpeg);
    }
}

TEST(EditRecord, APhotoWithoutXmpOrDictionaryStillGetsTheRecord) {
    TempFolder folder;
    const std::string source = folder.path("plain.png");
    cv::Mat bgr;
    cv::cvtColor(iotest::testPicture(20, 10), bgr, cv::COLOR_BGRA2BGR);
    iotest::writeWithOpenCv(source, bgr);
    const ZrEditRecord record{recipeText(), {"plain.png", kSha256}};
    for (bool dictionary : {true, false}) {
        SCOPED_TRACE(dictionary ? "loaded dictionary" : "no dictionary");
        ZrMetadata metadata;
        cv::Mat bgra;
        ASSERT_TRUE(loadOrientedImage(source, metadata, bgra));
        // The second pass takes away the dictionary that loading supplied, so the record has to be
        // stored with no properties to add it to.
        if (!dictionary) metadata.setProperties(nullptr);
        metadata.setEditRecord(record);
        const std::string path = folder.path("saved.jpg");
        ASSERT_TRUE(encodeImageFile(bgra, metadata, path));
        ZrEditRecordRead read = readEditRecord(path);
        ASSERT_TRUE(read.record) << read.reason;
        EXPECT_EQ(*read.record, record);
    }
}

// What readEditRecord and readSavedEdit refuse, each with a reason; none of it crashes.
TEST(EditRecord, DamagedOrHostileRecordsAreRefusedWithAReason) {
    TempFolder folder;
    const std::string plain = folder.path("plain.png");
    cv::Mat bgr;
    cv::cvtColor(iotest::testPicture(20, 10), bgr, cv::COLOR_BGRA2BGR);
    iotest::writeWithOpenCv(plain, bgr);
    // The cases below assign Xmp.tessel keys directly, without writeSource or readXmp, so the
    // prefix has to be registered here.
    registerNamespace();
    // Most cases spoil one thing and keep the rest valid, so the reason points at that one. The
    // overlong recipe is one byte past the limit and all spaces; it is no JSON either, so its
    // expected reason shows that length is judged before parsing. "Cannot be read" stands for text
    // or structure that fails to parse, including one filter too many; "cannot be applied" stands
    // for a recipe that parses but has an unknown filter or an extreme value such as 1e300.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> xmp;  // empty: the file has none
        std::string reason;                                     // the start of the reason
    } cases[] = {
        {"no XMP", {}, "the file has no XMP"},
        {"no record", {{"Xmp.xmp.Rating", "3"}}, "no edit is recorded"},
        {"no recipe", {{"Xmp.tessel.original", "a.png"}, {"Xmp.tessel.originalSha256", kSha256}},
         "the recorded edit has no recipe"},
        {"no original", {{"Xmp.tessel.recipe", recipeText()}, {"Xmp.tessel.originalSha256", kSha256}},
         "the recorded edit names no original"},
        {"bad fingerprint",
         {{"Xmp.tessel.recipe", recipeText()}, {"Xmp.tessel.original", "a.png"}, {"Xmp.tessel.originalSha256", "12ab"}},
         "the recorded edit has no valid fingerprint"},
        {"recipe too long",
         {{"Xmp.tessel.recipe", std::string(kZrMaxRecordedRecipeBytes + 1, ' ')},
          {"Xmp.tessel.original", "a.png"},
          {"Xmp.tessel.originalSha256", kSha256}},
         "the recorded recipe is too long"},
        {"bad JSON",
         {{"Xmp.tessel.recipe", "{\"version\": 1, \"filters\": [{\"filter\": "},
          {"Xmp.tessel.original", "a.png"},
          {"Xmp.tessel.originalSha256", kSha256}},
         "the recorded recipe cannot be read"},
        {"unknown filter",
         {{"Xmp.tessel.recipe", "{\"version\": 1, \"filters\": [{\"filter\": \"explode\"}]}"},
          {"Xmp.tessel.original", "a.png"},
          {"Xmp.tessel.originalSha256", kSha256}},
         "the recorded recipe cannot be applied"},
        {"huge value",
         {{"Xmp.tessel.recipe", "{\"version\": 1, \"filters\": [{\"filter\": \"adjust\", \"args\": {\"exposure\": 1e300}}]}"},
          {"Xmp.tessel.original", "a.png"},
          {"Xmp.tessel.originalSha256", kSha256}},
         "the recorded recipe cannot be applied"},
        {"too many filters",
         {{"Xmp.tessel.recipe", serializeRecipe(std::vector<ZrRecipeStep>(kMaxRecipeFilters + 1, {"adjust", {}}))},
          {"Xmp.tessel.original", "a.png"},
          {"Xmp.tessel.originalSha256", kSha256}},
         "the recorded recipe cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.path("case.png");
        // Every case starts again from the plain bytes, so no XMP from the case before remains.
        iotest::writeBytes(path, iotest::readBytes(plain));
        if (!c.xmp.empty()) {
            auto image = Exiv2::ImageFactory::open(path);
            image->readMetadata();
            for (const auto& [key, value] : c.xmp) image->xmpData()[key] = value;
            image->writeMetadata();
        }
        ZrSavedEdit edit = readSavedEdit(path);
        EXPECT_FALSE(edit.ok());
        EXPECT_TRUE(edit.steps.empty());
        // Only the start is compared, which leaves room for details after it. A reason shorter
        // than expected simply compares unequal, since substr from position 0 does not throw.
        EXPECT_EQ(edit.reason.substr(0, c.reason.size()), c.reason) << edit.reason;
    }

    // A packet that is no XML at all, in a JPEG's XMP segment written byte by byte.
    {
        const std::string path = folder.path("garbage.jpg");
        iotest::writeWithOpenCv(path, bgr);
        std::vector<uint8_t> bytes = iotest::readBytes(path);
        // The zero byte that ends the XMP signature is appended as a char. Inside the literal it
        // would end the string early, and the packet after it would be lost.
        const std::string body = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                                 "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><<tessel:recipe>]]>";
        // The length counts its own two bytes but not the ff e1 marker. Here the body is 29 bytes
        // of signature and 64 of packet, 93 in all, so the length is 95 and is stored as 00 5f,
        // high byte first.
        const size_t length = body.size() + 2;
        std::vector<uint8_t> segment = {0xff, 0xe1, uint8_t(length >> 8), uint8_t(length & 0xff)};
        segment.insert(segment.end(), body.begin(), body.end());
        // Offset 2 is just behind the two-byte marker that opens every JPEG, so the segment comes
        // before all others.
        bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
        iotest::writeBytes(path, bytes);
        ZrSavedEdit edit = readSavedEdit(path);
        EXPECT_FALSE(edit.ok());
        // No wording is pinned here, only that some reason is given.
        EXPECT_FALSE(edit.reason.empty());
    }

    // And a sound record reads back as resolved steps, names turned into ids.
    const std::string path = folder.path("sound.png");
    iotest::writeBytes(path, iotest::readBytes(plain));
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    // This recipe is a bare array, without the object holding version and filters used above, and
    // it must be accepted too.
    image->xmpData()["Xmp.tessel.recipe"] = "[{\"filter\": \"lut\", \"args\": {\"name\": \"Cinematic\"}}]";
    image->xmpData()["Xmp.tessel.original"] = "Trips/a.png";
    image->xmpData()["Xmp.tessel.originalSha256"] = kSha256;
    image->writeMetadata();
    ZrSavedEdit edit = readSavedEdit(path);
    ASSERT_TRUE(edit.ok()) << edit.reason;
    ASSERT_EQ(edit.steps.size(), 1u);
    EXPECT_EQ(edit.steps[0].filter, "lut");
    // The recipe named the lut by "name"; finding "id" among the arguments shows that the step was
    // resolved and not just parsed.
    EXPECT_TRUE(edit.steps[0].args.count("id"));
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(edit.origin, (ZrEditOrigin{"Trips/a.png", kSha256}));
}

}  // namespace
