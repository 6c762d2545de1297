// The preview converts the photo's colours to the display's in the pass that shows them: what the
// widget shows, read back from its framebuffer, against Little CMS's own converter (transicc, run
// as a separate program) on the same profiles. The display's profile is announced the way colour
// managers announce it, as the X root window's "_ICC_PROFILE" property.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "app/base/Bg.h"
#include "app/edit/EditViewController.h"
#include "engine/api/Engine.h"
#include "engine/io/ZrColorProfile.h"
#include "engine/io/ZrImageIO.h"
#include "tests/app/QtTestEnvironment.h"
#include "tests/support/Transicc.h"

namespace {

using Rgb = std::array<int, 3>;

const std::vector<Rgb> kPatches = {{255, 0, 0}, {0, 255, 0}, {30, 60, 200}, {128, 128, 128}, {240, 200, 40}, {20, 10, 5}};
constexpr int kPatchWidth = 100;
constexpr int kHeight = 400;

std::vector<uint8_t> adobeRgbProfile() {
    return rgbProfile({0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06}, 563.0 / 256.0, "Adobe RGB (1998)");
}

// Stripes of the patches, in a PNG carrying the profile (none: untagged).
std::string writePhoto(const QTemporaryDir& dir, const std::vector<uint8_t>& profile) {
    cv::Mat bgra(kHeight, kPatchWidth * static_cast<int>(kPatches.size()), CV_8UC4);
    for (size_t i = 0; i < kPatches.size(); ++i)
        bgra(cv::Rect(static_cast<int>(i) * kPatchWidth, 0, kPatchWidth, kHeight))
            .setTo(cv::Scalar(kPatches[i][2], kPatches[i][1], kPatches[i][0], 255));
    ZrMetadata metadata;
    ZrMetadataBlocks blocks;
    blocks.icc = profile;
    metadata.setBlocks(blocks);
    const std::string path = dir.filePath("patches.png").toStdString();
    EXPECT_TRUE(encodeImageFile(bgra, metadata, path));
    return path;
}

// Sets (or, with no bytes, removes) the display's profile on the X root window.
void announceDisplayProfile(const std::vector<uint8_t>& profile) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    const char name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (profile.empty())
        xcb_delete_property(connection, root, atom->atom);
    else
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                            static_cast<uint32_t>(profile.size()), profile.data());
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::free(atom);
}

void noSaving(Engine&, const QString&, const QString&, const EditSaving::Completion& completion) {
    completion(false, {}, "no saving in this test");
}

// The root window loses the test's profile however the test ends, so that no later test sees it.
struct DisplayProfileRemoval {
    ~DisplayProfileRemoval() { announceDisplayProfile({}); }
};

TEST(PreviewColor, ShowsThePhotoInTheDisplaysColoursWithinTwoLevels) {
    ASSERT_NE(test::renderContext(), nullptr) << test::renderContextError().toStdString();
    DisplayProfileRemoval removal;
    const std::vector<uint8_t> p3 = profileFromColorCodes({12, 13, 6, true});
    const std::vector<uint8_t> adobe = adobeRgbProfile();
    struct Case {
        const char* name;
        std::vector<uint8_t> photo;
        std::vector<uint8_t> display;
        bool converted;
    };
    const std::vector<Case> cases = {
        {"Display P3 photo, no display profile (sRGB)", p3, {}, true},
        {"untagged photo on an Adobe RGB display", {}, adobe, true},
        {"Display P3 photo on an Adobe RGB display", p3, adobe, true},
        {"untagged photo, no display profile", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        qputenv("XDG_STATE_HOME", dir.filePath("state").toLocal8Bit());
        announceDisplayProfile(c.display);
        const std::string photo = writePhoto(dir, c.photo);
        std::vector<test::RgbValue> values;
        for (const Rgb& patch : kPatches) values.push_back({double(patch[0]), double(patch[1]), double(patch[2])});
        const auto expected = test::transicc(dir.path().toStdString(), c.photo, c.display, values);
        ASSERT_EQ(expected.size(), kPatches.size());

        auto window = std::make_unique<EditViewController>(QString::fromStdString(photo), QString(), noSaving, EditStart{});
        window->resize(640, 576);
        QSignalSpy ready(&window->session(), &PreviewSession::colorConversionReady);
        QSignalSpy first(window.get(), &EditViewController::firstFrameShown);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(first.count() > 0 || first.wait(20000)) << "no frame shown";
        ASSERT_TRUE(ready.count() > 0 || ready.wait(20000)) << "no colour conversion";
        EXPECT_EQ(window->previewView()->colorLut() != nullptr, c.converted);

        Preview* preview = window->previewView();
        uint64_t shownBefore = preview->glLayer()->presentedFrames();
        Bg::queue().sync([&] { window->engine().render(); });
        ASSERT_TRUE(test::waitFor([&] { return preview->glLayer()->presentedFrames() > shownBefore; }));
        QTest::qWait(50);
        const QImage frame = preview->grabFramebuffer();
        // The photo is fitted to the width, centred: each stripe's centre.
        const double scale = double(frame.width()) / (kPatchWidth * kPatches.size());
        for (size_t i = 0; i < kPatches.size(); ++i) {
            const int x = static_cast<int>((i + 0.5) * kPatchWidth * scale);
            const QColor shown = frame.pixelColor(x, frame.height() / 2);
            const int channels[3] = {shown.red(), shown.green(), shown.blue()};
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(channels[channel], expected[i][channel], 2.0) << "patch " << i << " channel " << channel;
        }
        window.reset();
    }
}

}  // namespace
