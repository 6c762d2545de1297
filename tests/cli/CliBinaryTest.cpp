// The command line as a user meets it: the real `tessel` program, its exit code and the one
// line it prints, for refusals, names, suggestions, unknown ids and shards.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "engine/io/ZrAtomicFile.h"
#include "tests/cli/CliTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

// The real `tessel` program with these arguments.
test::ChildResult runTessel(std::vector<std::string> args, test::ChildOptions options = {}) {
    // The program's path goes first, as argv[0]; args is a copy, so the caller's list is
    // unchanged.
    args.insert(args.begin(), TESSEL_BINARY);
    return test::runChild(args, options);
}

// One row of a table for runTable: what to run and what must come of it.
struct Case {
    std::vector<std::string> args;  // "@name" is replaced by the path of name in the folder
    int status;
    std::string line;  // a part of what the program printed (standard output, then error)
};

// Gives each test a fresh folder holding one good photo and one broken one, and the means to run
// tables of command lines against them.
class CliBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // OpenCV takes rows before columns, so this is 64 wide and 48 high, in one flat colour.
        cv::Mat photo(48, 64, CV_8UC3, cv::Scalar(40, 120, 200));
        ASSERT_TRUE(cv::imwrite(at("photo.png"), photo));
        // The file starts like a JPEG but has no image in it, so it can be opened and not decoded.
        // The length is 4 marker bytes plus 11 characters.
        test::writeBytes(dir.path() / "broken.jpg", std::string("\xff\xd8\xff\xe0 not a JPEG", 15));
    }

    std::string at(const std::string& name) const { return (dir.path() / name).string(); }

    // Lets the tables name files in a folder whose path is known only at run time: "@out.png"
    // becomes the path of out.png there, and other arguments pass unchanged.
    std::vector<std::string> expand(const std::vector<std::string>& args) const {
        std::vector<std::string> expanded;
        for (const std::string& arg : args)
            expanded.push_back(!arg.empty() && arg.front() == '@' ? at(arg.substr(1)) : arg);
        return expanded;
    }

    // Runs each row as its own process and checks the exit code and the printed text. The checks
    // are EXPECTs, so one failing row does not hide the rows after it. A row that writes a file
    // should write to @out.png, because that is the one cleared between rows.
    void runTable(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::vector<std::string> args = expand(c.args);
            std::string what;
            // Built from the unexpanded arguments, so that a failure shows the row as it stands in
            // the table.
            for (const std::string& arg : c.args) what += arg + " ";
            test::ChildResult run = runTessel(args);
            EXPECT_EQ(run.exitCode, c.status) << what << "\n" << run.err;
            std::string printed = run.out + run.err;
            EXPECT_NE(printed.find(c.line), std::string::npos)
                << what << "\nexpected: " << c.line << "\ngot: " << printed;
            // No engine level letters reach the user.
            EXPECT_EQ(run.err.find("\nE "), std::string::npos) << what << "\n" << run.err;
            // The search above needs a newline before the letter; this one covers the very first
            // line.
            EXPECT_NE(run.err.rfind("E ", 0), 0u) << what << "\n" << run.err;
            // Status 2 means the command line itself was refused, in contrast to 1 for a run in
            // which a file failed.
            if (c.status == 2) {
                EXPECT_FALSE(fs::exists(at("out.png"))) << what;
                // Refused before any file was processed: the broken input was never read.
                EXPECT_EQ(printed.find("broken.jpg"), std::string::npos) << what;
            }
            // A file left by a successful row would make the existence check of a later refusal
            // fail.
            fs::remove(at("out.png"));
        }
    }

    test::TempDir dir;
};

// Two inputs, the second of them broken: if a bad filter were noticed only during processing, the
// broken file's name would turn up in the output, and runTable looks for exactly that.
std::vector<std::string> applyWith(const std::string& filter) {
    return {"apply", "@photo.png", "@broken.jpg", "--out-dir", "@out", "--filter", filter};
}

// A short command on a JPEG or PNG never maps libheif and the codecs it brings; a HEIF file
// opens it on first use. The dynamic loader's own trace (LD_DEBUG) tells what was mapped.
TEST_F(CliBinaryTest, OpensTheHeifLibraryOnlyForHeifFiles) {
    ASSERT_EQ(runTessel({"apply", at("photo.png"), "-o", at("photo.heic")}).exitCode, 0);
    const test::ChildOptions traced{{"LD_DEBUG=files"}};
    struct Traced {
        const char* file;
        bool heif;
    };
    for (const Traced& c : {Traced{"photo.png", false}, Traced{"photo.heic", true}}) {
        SCOPED_TRACE(c.file);
        test::ChildResult run = runTessel({"info", at(c.file)}, traced);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("file=libheif.so") != std::string::npos, c.heif);
    }
}

TEST_F(CliBinaryTest, RefusalsNameTheAllowedValues) {
    // The rows cover the separate kinds of refusal: not finite as a 32-bit float, outside a range,
    // not in a list of values, not a multiple, too large for 32 bits, and missing. The crop row
    // with 0.5 and 0.6 has both values in range; only their sum of 1.1 is refused.
    runTable({
        {applyWith("adjust:contrast=1e308"), 2,
         "argument \"contrast\" of filter \"adjust\": 1e+308 is not a finite 32-bit number; allowed: 0..1"},
        {applyWith("adjust:contrast=1.5"), 2, "1.5 is out of range; allowed: 0..1"},
        {applyWith("flip:dir=5"), 2, "5 is out of range; allowed: 0 (none), 1 (horizontal), 2 (vertical)"},
        {applyWith("quickRot:rot=1"), 2, "1 is out of range; allowed: multiples of 90"},
        {applyWith("quickRot:rot=2147483648"), 2, "2147483648 does not fit in 32 bits; allowed: multiples of 90"},
        {applyWith("crop:w=1000,h=1000"), 2, "1000 is out of range; allowed: 0..1"},
        {applyWith("crop:x=2,y=2,w=1,h=1"), 2, "2 is out of range; allowed: 0..1"},
        {applyWith("crop:x=-1"), 2, "argument \"x\" of filter \"crop\": -1 is out of range"},
        {applyWith("crop:x=0.5,w=0.6"), 2, "crop: x + w is 1.1; the rectangle must end inside the image"},
        {applyWith("lut:id=77"), 2, "77 is out of range; allowed: 0, 100..119, 200..218, 300..305"},
        {applyWith("fx:id=5"), 2, "5 is out of range; allowed: 101..105, 107..110"},
        {applyWith("toon:style=7"), 2, "allowed: 1 (dodgeSketch), 2 (quantSketch), 3 (quantToon)"},
        {applyWith("gblur"), 2, "gblur: stdev not defined"},
    });
}

TEST_F(CliBinaryTest, NamesAndSuggestions) {
    test::writeBytes(dir.path() / "unknown-look.json",
                     R"({"version": 1, "filters": [{"filter": "lut", "args": {"id": 42}}]})");
    test::writeBytes(dir.path() / "named-look.json",
                     R"({"version": 1, "filters": [{"filter": "lut", "args": {"name": "Full Moon"}}]})");
    runTable({
        {applyWith("look:Cinematic"), 2, "--filter look:Cinematic: unknown filter \"look\"; did you mean \"lut\"?"},
        {applyWith("ajust:contrast=0.6"), 2, "unknown filter \"ajust\"; did you mean \"adjust\"?"},
        {applyWith("adjust:contrat=0.6"), 2,
         "unknown argument \"contrat\" of filter \"adjust\"; did you mean \"contrast\"?"},
        {applyWith("lut:id=Cinematc"), 2, "no value is named \"Cinematc\"; did you mean \"Cinematic\"?"},
        {applyWith("fx:name=Sketch 3"), 2, "did you mean \"Sketch 1\", \"Sketch 2\""},
        {applyWith("lut:Cinematic"), 2, "(write lut:name=Cinematic to give it by name)"},
        {{"apply", "@photo.png", "-o", "@out.png", "--recipe", "@unknown-look.json"}, 2,
         "filters[0]: argument \"id\" of filter \"lut\": 42 is out of range"},
        {{"apply", "@photo.png", "-o", "@out.png", "--filter", "lut:id=Cinematic"}, 0, ""},
        {{"apply", "@photo.png", "-o", "@out.png", "--filter", "lut:name=HOLLYWOOD"}, 0, ""},
        {{"apply", "@photo.png", "-o", "@out.png", "--filter", "fx:name=grain 1,val=0.3"}, 0, ""},
        {{"apply", "@photo.png", "-o", "@out.png", "--filter", "toon:style=quantToon"}, 0, ""},
        {{"apply", "@photo.png", "-o", "@out.png", "--filter", "fisheye:bg=0x80FF0000"}, 0, ""},
        {{"apply", "@photo.png", "-o", "@out.png", "--recipe", "@named-look.json"}, 0, ""},
        {{"filters"}, 0, "\n  adjust contrast 0..1, 0.5 = unchanged: contrast\n"},
        {{"filters"}, 0, "\n  quickRot rot multiples of 90 degrees, 0 = unchanged: angle, clockwise\n"},
        {{"looks"}, 0, "300  Hollywood  Cinematic"},
        {{"looks"}, 0, "\n0    No Filter  -"},
        // Looks whose names read as numbers.
        {{"apply", "@photo.png", "-o", "@out.png", "--filter", "lut:name=1930"}, 0, ""},
        {{"apply", "@photo.png", "-o", "@out.png", "--filter", "lut:name=1960,val=0.5"}, 0, ""},
        {applyWith("lut:id=1960"), 2, "\"1960\" is the name of 302: write lut:name=1960 or lut:id=302"},
        // Every subcommand, mistyped.
        {{"aply", "@photo.png"}, 2, "unknown subcommand \"aply\"; did you mean \"apply\"?"},
        {{"veiw", "@photo.png"}, 2, "did you mean \"view\"?"},
        {{"inf0", "@photo.png"}, 2, "did you mean \"info\"?"},
        {{"filtres"}, 2, "did you mean \"filters\"?"},
        {{"look"}, 2, "did you mean \"looks\"?"},
        {{"efects"}, 2, "did you mean \"effects\"?"},
        {{"effects"}, 0, "999  (internal)"},
        {{"effects"}, 0, "351  Sketch 1"},
    });
}

TEST_F(CliBinaryTest, ShardsSplitTheInputsOnceEach) {
    std::string list;
    for (int i = 0; i < 12; ++i) {
        std::string name = "in" + std::to_string(i) + ".png";
        fs::copy_file(at("photo.png"), at(name));
        list += at(name) + "\n";
    }
    // The list already ends with a newline, so this adds an empty line, which must not count as an
    // input.
    test::writeBytes(dir.path() / "list.txt", list + "\n");
    // A multiset keeps duplicates, so a file written by two shards would be counted twice.
    std::multiset<std::string> written;
    for (int k = 0; k < 3; ++k) {
        fs::path out = dir.path() / ("out" + std::to_string(k));
        test::ChildResult run = runTessel(
            {"apply", "--files-from", at("list.txt"), "--out-dir", out.string(), "--shard",
             std::to_string(k) + "/3", "--filter", "inv"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // A shard may receive none of the twelve files, and then its folder need not exist.
        if (fs::exists(out))
            for (const auto& entry : fs::directory_iterator(out)) written.insert(entry.path().filename());
        // The same shard again picks the same files.
        test::ChildResult again = runTessel(
            {"apply", "--files-from", at("list.txt"), "--out-dir", out.string() + "b", "--shard",
             std::to_string(k) + "/3"});
        std::set<std::string> first, second;
        if (fs::exists(out))
            for (const auto& entry : fs::directory_iterator(out)) first.insert(entry.path().filename());
        if (fs::exists(out.string() + "b"))
            for (const auto& entry : fs::directory_iterator(out.string() + "b")) second.insert(entry.path().filename());
        // Compared as sets because directory iteration has no fixed order.
        EXPECT_EQ(first, second) << k;
    }
    // Twelve names in total and twelve different ones together mean that no input was skipped and
    // none was done twice.
    EXPECT_EQ(written.size(), 12u);
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()).size(), 12u);

    // Standard input as the list.
    test::ChildOptions listOnStdin;
    // A lone "-" makes --files-from read the names from standard input.
    listOnStdin.input = at("in0.png") + "\n" + at("in1.png") + "\n";
    test::ChildResult fromStdin = runTessel({"apply", "--files-from", "-", "--out-dir", at("stdin")}, listOnStdin);
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_TRUE(fs::exists(at("stdin/in0.png")) && fs::exists(at("stdin/in1.png")));

    // K counts from 0, so 3/3 is already one too far. An input list that is missing or was never
    // given is a refusal too, not a run with nothing to do.
    runTable({
        {{"apply", "@photo.png", "--out-dir", "@o", "--shard", "3/3"}, 2, "--shard 3/3: expected K/N with 0 <= K < N"},
        {{"apply", "@photo.png", "--out-dir", "@o", "--shard", "1"}, 2, "expected K/N"},
        {{"apply", "@photo.png", "--out-dir", "@o", "--shard", "-1/2"}, 2, "expected K/N"},
        {{"apply", "--files-from", "@missing.txt", "--out-dir", "@o"}, 2, "--files-from"},
        {{"apply", "--out-dir", "@o"}, 2, "no inputs: give photos, or --files-from"},
    });
}

// Files named by options that are no regular files end the run at once with a usage error;
// a list may still come through a pipe, as the job that writes it hands it over.
TEST_F(CliBinaryTest, RecipesAndListsNeverWaitOnADevice) {
    ASSERT_EQ(::mkfifo(at("recipe.fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(at("list.fifo").c_str(), 0600), 0);
    fs::create_directory(at("folder"));
    test::writeBytes(dir.path() / "nul.txt", at("photo.png") + std::string("\0", 1) + at("photo.png") + "\n");
    test::writeBytes(dir.path() / "nul-later.txt", at("photo.png") + "\n" + std::string("a\0b\n", 4));
    test::writeBytes(dir.path() / "long.txt", at("photo.png") + "\n\n" + std::string(5000, 'x') + "\n");
    test::ChildOptions shortWait;
    shortWait.timeoutSeconds = 20;
    const Case cases[] = {
        {{"apply", "@photo.png", "-o", "@out.png", "--recipe", "@recipe.fifo"}, 2,
         "recipe.fifo: is a pipe, not a regular file"},
        {{"apply", "@photo.png", "-o", "@out.png", "--recipe", "/dev/zero"}, 2, "/dev/zero: is a device, not a regular file"},
        {{"view", "@photo.png", "--recipe", "/dev/zero"}, 2, "/dev/zero: is a device"},
        {{"apply", "--files-from", "/dev/zero", "--out-dir", "@o"}, 2, "/dev/zero: is a device, not a list of paths"},
        {{"apply", "--files-from", "@folder", "--out-dir", "@o"}, 2, "is a folder, not a list of paths"},
        {{"apply", "--files-from", "@nul.txt", "--out-dir", "@o"}, 2, "nul.txt: line 1 holds a NUL byte"},
        {{"apply", "--files-from", "@nul-later.txt", "--out-dir", "@o"}, 2, "line 2 holds a NUL byte"},
        {{"apply", "--files-from", "@long.txt", "--out-dir", "@o"}, 2, "line 3 is longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& arg : c.args) what += arg + " ";
        test::ChildResult run = runTessel(expand(c.args), shortWait);
        EXPECT_FALSE(run.timedOut) << what;
        EXPECT_EQ(run.exitCode, c.status) << what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << what << "\n" << run.err;
        EXPECT_FALSE(fs::exists(at("o"))) << what;
    }

    // A named pipe the list is written into, by a writer that comes after the program.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int fd = ::open(at("list.fifo").c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string list = at("photo.png") + "\n";
        EXPECT_EQ(::write(fd, list.data(), list.size()), static_cast<ssize_t>(list.size()));
        ::close(fd);
    });
    test::ChildResult piped = runTessel({"apply", "--files-from", at("list.fifo"), "--out-dir", at("piped")}, shortWait);
    // Should the program not have opened the pipe, the writer is released here.
    int release = ::open(at("list.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0) ::close(release);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(fs::exists(at("piped/photo.png")));
}

// Lists are read in time proportional to their length: a repeated path is taken once, and a
// list of a hundred thousand paths is planned in moments (its inputs fall outside the shard).
TEST_F(CliBinaryTest, FileListsAreTakenOncePerPathInLinearTime) {
    fs::copy_file(at("photo.png"), at("second.png"));
    fs::create_directory(at("sub"));
    const std::string repeated = at("photo.png") + "\n" + at("second.png") + "\r\n" +
                                 at("sub/../photo.png") + "\n\n" + at("photo.png") + "\n";
    test::writeBytes(dir.path() / "repeated.txt", repeated);
    test::ChildResult run =
        runTessel({"apply", at("second.png"), "--files-from", at("repeated.txt"), "--out-dir", at("out")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("repeated.txt: 3 lines repeat a path given before; each path is taken once"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("2 of 2 files written"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(at("out/photo.png")) && fs::exists(at("out/second.png")));

    constexpr int kPaths = 100000;
    std::string list;
    for (int i = 0; i < kPaths; ++i) list += at("many/photo-" + std::to_string(i) + ".jpg") + "\n";
    test::writeBytes(dir.path() / "many.txt", list);
    const auto start = std::chrono::steady_clock::now();
    test::ChildResult many = runTessel(
        {"apply", "--files-from", at("many.txt"), "--out-dir", at("many-out"), "--shard", "7/999999999"});
    std::printf("%d listed paths planned in %.2f s\n", kPaths,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_FALSE(many.timedOut);
    EXPECT_EQ(many.exitCode, 0) << many.err;
    EXPECT_NE(many.err.find("holds none of the 100000 inputs"), std::string::npos) << many.err;
}

TEST_F(CliBinaryTest, FailingThreadCreationEndsWithOneLine) {
    fs::copy_file(at("photo.png"), at("second.png"));
    // Each thread reserves its stack from the address space: with a large stack size and a
    // small address space the workers cannot be made, while the program itself still starts.
    test::ChildOptions tightLimits;
    // The soft stack limit is the default size of a thread's stack on Linux. Eight workers at 128
    // MiB would need 1024 MiB, more than the 800 MiB of address space.
    tightLimits.limits = {{RLIMIT_STACK, 128ull << 20}, {RLIMIT_AS, 800ull << 20}};
    test::ChildResult run =
        runTessel({"apply", at("photo.png"), at("second.png"), "--out-dir", at("out"), "--jobs", "8"}, tightLimits);
    // How much is reserved differs between systems, so a run that succeeds proves nothing either
    // way and is skipped.
    if (run.exitCode == 0) GTEST_SKIP() << "this machine made the threads within the limits";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // This is what the C++ runtime prints for an uncaught exception; the failed thread must be
    // caught and reported in the program's own words.
    EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tessel: "), std::string::npos) << run.err;
}

// Counts overlapping matches as well, since the search resumes one character after the last hit.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// An unreadable file gives an empty image of size 0 x 0, so the comparisons with a real size fail
// without a separate check.
cv::Size savedSize(const std::string& path) {
    cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
    return image.size();
}

TEST_F(CliBinaryTest, APhotoAboveTheCapIsReducedWithOneLineAndMaxSideRaisesIt) {
    // Rows come first: 9000 wide and 300 high. Reduced to 8192, the height is 300 * 8192 / 9000 =
    // 273.07, saved as 273.
    ASSERT_TRUE(cv::imwrite(at("wide.png"), cv::Mat(300, 9000, CV_8UC3, cv::Scalar(10, 20, 30))));
    test::ChildResult run = runTessel({"apply", at("wide.png"), "-o", at("capped.png")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The whole error output is compared, so a second line of any kind would fail the test.
    EXPECT_EQ(run.err, "tessel: " + at("wide.png") +
                           ": Reduced from 9000 x 300 to 8192 x 273: the longer side is capped at 8192 pixels\n");
    EXPECT_EQ(savedSize(at("capped.png")), cv::Size(8192, 273));

    // The raised cap equals the longer side exactly, which must count as fitting: no reduction and
    // no message.
    run = runTessel({"apply", at("wide.png"), "-o", at("full.png"), "--max-side", "9000"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(savedSize(at("full.png")), cv::Size(9000, 300));

    // A JPEG above the cap is decoded at a reduced DCT scale: that scale follows --max-side too.
    ASSERT_TRUE(cv::imwrite(at("long.jpg"), cv::Mat(160, 17000, CV_8UC3, cv::Scalar(90, 90, 90))));
    run = runTessel({"apply", at("long.jpg"), "-o", at("long.png"), "--max-side", "16384"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The reported size must be the original 17000 x 160 and not that of an intermediate decode.
    // The height is 160 * 16384 / 17000 = 154.2, and the line may appear once only, even though
    // the reduction can take two steps.
    EXPECT_EQ(countOf(run.err, "Reduced from 17000 x 160 to 16384 x 154"), 1u) << run.err;
    EXPECT_EQ(savedSize(at("long.png")), cv::Size(16384, 154));

    // 16384 was accepted above, so 16385 is the first value beyond the top of the range; 0 is
    // below its bottom.
    runTable({
        {{"apply", "@wide.png", "-o", "@out.png", "--max-side", "16385"}, 2, "--max-side"},
        {{"apply", "@wide.png", "-o", "@out.png", "--max-side", "0"}, 2, "--max-side"},
    });
}

TEST_F(CliBinaryTest, AnInterruptedSaveLeavesNoTemporaryFile) {
    // Random pixels make the PNG encode take long enough to be caught in the middle.
    cv::Mat noise(3000, 4000, CV_8UC3);
    cv::randu(noise, 0, 255);
    // The lowest compression keeps the preparation of this large file short.
    ASSERT_TRUE(cv::imwrite(at("noise.png"), noise, {cv::IMWRITE_PNG_COMPRESSION, 1}));
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        fs::path out = dir.path() / ("out" + std::to_string(signal));
        fs::create_directories(out);
        // Started without waiting, because the signal has to arrive while the program is saving.
        pid_t pid = test::startChild({TESSEL_BINARY, "apply", at("noise.png"), "-o", (out / "noise.png").string()});
        bool caught = false;
        // Watches for the temporary file, whose appearance shows that the save has begun. 20000
        // rounds of 500 microseconds give the program at least 10 seconds.
        for (int i = 0; i < 20000 && !caught; ++i) {
            for (const auto& entry : fs::directory_iterator(out))
                if (entry.path().filename().string().rfind(".tessel-save-", 0) == 0) caught = true;
            if (!caught) usleep(500);
        }
        ASSERT_TRUE(caught) << "the save never started";
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        // The program must die of the signal itself and not exit with a code of its own, so that a
        // calling shell can tell it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        std::vector<std::string> left;
        // noise.png may be there, since the save can finish just before the signal lands; anything
        // else is a leftover.
        for (const auto& entry : fs::directory_iterator(out))
            if (entry.path().filename() != "noise.png") left.push_back(entry.path().filename());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

TEST_F(CliBinaryTest, StaleTemporariesOfDeadRunsAreRemoved) {
    fs::create_directories(at("out"));
    // A pid above the kernel's limit runs nowhere; the test's own pid does. Only a dead process
    // of this host is known to have left its file: another host's process, or one of a name
    // without the host, may still be writing.
    const std::string host = atomicTemporaryHost();
    const std::string dead = ".tessel-save-" + host + "-99999999-0123456789abcdef.tmp";
    const std::vector<std::string> kept = {
        ".tessel-save-" + host + "-" + std::to_string(getpid()) + "-0123456789abcdef.tmp",
        ".tessel-save-" + host + "x-99999999-0123456789abcdef.tmp",
        ".tessel-save-99999999-0123456789abcdef.tmp",
        ".tessel-save-notes.tmp",
    };
    std::vector<std::string> all = kept;
    all.push_back(dead);
    for (const std::string& name : all) {
        test::writeBytes(dir.path() / "out" / name, "partial");
        fs::last_write_time(dir.path() / "out" / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    test::ChildResult run = runTessel({"apply", at("photo.png"), "--out-dir", at("out")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "tessel: removed 1 temporary file that an interrupted run left beside the outputs\n");
    EXPECT_FALSE(fs::exists(dir.path() / "out" / dead));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.path() / "out" / name)) << name;
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "photo.png"));
}

// --verify checks the written file before it takes the output's name: a file that fails the
// check never replaces what the name held, and one that passes does. The PNG encoder leaves out
// an RGB profile that lacks the profile signature, so the profile check fails.
TEST_F(CliBinaryTest, AFailedVerifyKeepsTheFileItWouldHaveReplaced) {
    const std::string profiled = at("profiled.jpg");
    ASSERT_TRUE(cv::imwrite(profiled, cv::imread(at("photo.png"))));
    Exiv2::DataBuf profile(144);
    std::memset(profile.pData_, 0, 144);
    profile.pData_[3] = 144;
    std::memcpy(profile.pData_ + 16, "RGB XYZ ", 8);
    auto image = Exiv2::ImageFactory::open(profiled);
    image->readMetadata();
    image->setIccProfile(profile);
    image->writeMetadata();
    test::writeBytes(dir.path() / "keep.png", "earlier");

    test::ChildResult run = runTessel({"apply", profiled, "-o", at("keep.png"), "--verify"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.out.find("  FAIL colour profile: "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("the save check of " + at("keep.png") + " failed"), std::string::npos) << run.err;
    EXPECT_EQ(test::readBytes(dir.path() / "keep.png"), "earlier");
    auto namesIn = [](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
        return names;
    };
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"broken.jpg", "keep.png", "profiled.jpg", "photo.png"}))
        << "no temporary file is left";

    // In a batch, rendered and checked on the workers, as without filters.
    fs::create_directories(dir.path() / "out");
    for (const char* filter : {"adjust:contrast=0.7", ""}) {
        SCOPED_TRACE(filter);
        test::writeBytes(dir.path() / "out" / "profiled.png", "earlier");
        std::vector<std::string> args = {"apply", profiled, at("photo.png"), "--out-dir", at("out"), "--format", "png",
                                         "--verify"};
        if (*filter) args.insert(args.end(), {"--filter", filter});
        run = runTessel(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("tessel: 1 of 2 files written"), std::string::npos) << run.err;
        EXPECT_EQ(test::readBytes(dir.path() / "out" / "profiled.png"), "earlier");
        EXPECT_EQ(test::readBytes(dir.path() / "out" / "photo.png").substr(1, 3), "PNG");
        EXPECT_EQ(namesIn(dir.path() / "out"), (std::set<std::string>{"photo.png", "profiled.png"}));
    }

    run = runTessel({"apply", at("photo.png"), "-o", at("keep.png"), "--verify"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test::readBytes(dir.path() / "keep.png").substr(1, 3), "PNG");
}

// A lone photo is decoded band by band into the encoder, or into the GPU with filters: cut
// inside its scan, it fails at a band with the load's own reason, and what was at the output
// stays, with no temporary beside it.
TEST_F(CliBinaryTest, APhotoCutShortMidStreamFailsWithTheLoadsReason) {
    cv::Mat photo(900, 1200, CV_8UC3);
    cv::RNG(5).fill(photo, cv::RNG::UNIFORM, 0, 256);
    std::vector<uchar> encoded;
    ASSERT_TRUE(cv::imencode(".jpg", photo, encoded));
    encoded.resize(encoded.size() * 3 / 5);
    test::writeBytes(dir.path() / "cut.jpg", std::string(encoded.begin(), encoded.end()));
    for (const char* filter : {"", "adjust:contrast=0.7"}) {
        SCOPED_TRACE(filter);
        test::writeBytes(dir.path() / "kept.jpg", "earlier");
        std::vector<std::string> args = {"apply", at("cut.jpg"), "-o", at("kept.jpg")};
        if (*filter) args.insert(args.end(), {"--filter", filter});
        test::ChildResult run = runTessel(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("cannot load the image: not a readable jpeg file (truncated or corrupt)\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(countOf(run.err, "\n"), 2u) << run.err;
        EXPECT_EQ(test::readBytes(dir.path() / "kept.jpg"), "earlier");
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"broken.jpg", "cut.jpg", "kept.jpg", "photo.png"}));
    }
}

TEST_F(CliBinaryTest, ANameWithANewlineStaysOnItsOneLine) {
    test::writeBytes(dir.path() / "bad\nname.jpg", std::string("\xff\xd8\xff\xe0 not a JPEG", 15));
    test::ChildResult run = runTessel({"apply", at("bad\nname.jpg"), "-o", at("out.png")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The name is printed with a backslash and the letter n in place of the line break.
    EXPECT_NE(run.err.find("bad\\nname.jpg\": "), std::string::npos) << run.err;
    // The failure line and the count line, nothing split off.
    EXPECT_EQ(countOf(run.err, "\n"), 2u) << run.err;
    // The first line starts the text with no newline before it, so one match here means that the
    // second line also begins with the program's name.
    EXPECT_EQ(countOf(run.err, "\ntessel: "), 1u) << run.err;
}

// Noise, so that every pass of the filters changes every byte it can.
void writeNoisePhoto(const std::string& path, int seed) {
    cv::Mat photo(90, 120, CV_8UC3);
    // A fixed seed gives the same photo on each run.
    cv::RNG random(static_cast<uint64_t>(seed));
    // The upper bound is exclusive, so 256 lets the value 255 occur.
    random.fill(photo, cv::RNG::UNIFORM, 0, 256);
    ASSERT_TRUE(cv::imwrite(path, photo));
}

TEST_F(CliBinaryTest, SeveralRenderQueuesWriteTheSameBytesAsOne) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        inputs.push_back(at("noise-" + std::to_string(i) + ".png"));
        // Each photo has its own seed, so results swapped between files would show up as different
        // bytes.
        writeNoisePhoto(inputs.back(), 7 + i);
    }
    // Both runs get the same inputs and filters and differ in the number of queues and the folder
    // alone. PNG is lossless, so a difference in a single pixel reaches the file.
    auto batch = [&](const std::string& queues, const std::string& folder) {
        std::vector<std::string> args = {"apply", "--render-queues", queues, "--out-dir", at(folder),
                                         "--filter", "usm:stdev=2,val=0.7", "--filter",
                                         "adjust:contrast=0.7,saturation=0.3", "--filter", "vignette:val=0.6",
                                         "--format", "png"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        test::ChildResult run = runTessel(args);
        EXPECT_EQ(run.exitCode, 0) << queues << " queues: " << run.err;
    };
    batch("1", "one");
    batch("3", "three");
    for (int i = 0; i < 6; ++i) {
        const std::string name = "noise-" + std::to_string(i) + ".png";
        const std::string one = test::readBytes(dir.path() / "one" / name);
        // Two empty results would compare equal, so the first is checked for content.
        EXPECT_FALSE(one.empty()) << name;
        EXPECT_EQ(one, test::readBytes(dir.path() / "three" / name)) << name;
    }
    // The filters changed the photos: the queues did render.
    EXPECT_NE(cv::norm(cv::imread(inputs[0]), cv::imread(at("one/noise-0.png")), cv::NORM_INF), 0);
}

// The program ends without tearing its GPU context down: what it wrote must be whole, its
// report on standard output (a pipe here, so buffered) complete, and its status right.
TEST_F(CliBinaryTest, EndingWithoutTeardownLosesNothing) {
    writeNoisePhoto(at("noise.png"), 3);
    // One good and one broken input: the good one must be saved and verified although the other
    // fails, and the failure must still decide the exit status.
    test::ChildResult run = runTessel({"apply", at("noise.png"), at("broken.jpg"), "--out-dir", at("out"),
                                           "--format", "jpg", "--filter", "usm:stdev=1,val=0.5", "--verify"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // report begins with the file's name. The next check asks that it ends with a complete line.
    EXPECT_EQ(run.out.rfind(at("out/noise.jpg") + ":\n  pass ", 0), 0u) << run.out;
    EXPECT_EQ(run.out.back(), '\n') << run.out;
    EXPECT_NE(run.err.find("broken.jpg"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tessel: 1 of 2 files written\n"), std::string::npos) << run.err;
    // A whole JPEG: it ends with its end-of-image marker and decodes at the photo's size.
    const std::string saved = test::readBytes(dir.path() / "out" / "noise.jpg");
    // Stops the test before size() - 2 could wrap round on a file that is too short.
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved.substr(saved.size() - 2), "\xff\xd9");
    EXPECT_EQ(savedSize(at("out/noise.jpg")), cv::Size(120, 90));

    // The same ending after a single successful file: status 0, nothing on standard error and a
    // whole image.
    run = runTessel({"apply", at("noise.png"), "-o", at("single.png"), "--filter", "adjust:contrast=0.8"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(savedSize(at("single.png")), cv::Size(120, 90));
}

}  // namespace
