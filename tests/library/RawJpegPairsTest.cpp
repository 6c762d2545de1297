// Raw and JPEG files of one shot fold into one photo: the raw file, marked; everything else stays
// as it was, in its order.
#include <vector>

#include <gtest/gtest.h>

#include "app/library/RawJpegPairs.h"

namespace {

Photo photoAt(const QString& path) {
    Photo photo;
    photo.path = path;
    photo.id = path.mid(1);
    return photo;
}

TEST(RawJpegPairs, FoldsEachRawWithItsJpegAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<QString> paths;
        std::vector<QString> shown;
        std::vector<QString> marked;
    };
    const std::vector<Case> cases = {
        {"a pair, the JPEG first", {"/a/IMG_1.JPG", "/a/IMG_1.CR2", "/a/IMG_2.JPG"},
         {"/a/IMG_1.CR2", "/a/IMG_2.JPG"}, {"/a/IMG_1.CR2"}},
        {"extensions in any case", {"/a/x.nef", "/a/x.jpeg"}, {"/a/x.nef"}, {"/a/x.nef"}},
        {"other folders are other shots", {"/a/IMG_1.CR2", "/b/IMG_1.JPG"}, {"/a/IMG_1.CR2", "/b/IMG_1.JPG"}, {}},
        {"names differ in case", {"/a/img_1.dng", "/a/IMG_1.JPG"}, {"/a/img_1.dng", "/a/IMG_1.JPG"}, {}},
        {"a PNG or HEIC beside a raw is its own photo", {"/a/p.ARW", "/a/p.png", "/a/p.heic"},
         {"/a/p.ARW", "/a/p.png", "/a/p.heic"}, {}},
        {"a raw alone", {"/a/p.ARW"}, {"/a/p.ARW"}, {}},
        {"no raw at all", {"/a/1.jpg", "/a/1.png"}, {"/a/1.jpg", "/a/1.png"}, {}},
        {"a dot in a folder's name is no extension", {"/a.cr2/x", "/a.jpg/x"}, {"/a.cr2/x", "/a.jpg/x"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Photo> photos;
        for (const QString& path : c.paths) photos.push_back(photoAt(path));
        foldRawJpegPairs(photos);
        std::vector<QString> shown;
        std::vector<QString> marked;
        for (const Photo& photo : photos) {
            shown.push_back(photo.path);
            if (photo.withJpeg) marked.push_back(photo.path);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(marked, c.marked);
    }
}

}  // namespace
