#include "app/cli/CommandLine.h"

#include <algorithm>
#include <iostream>
#include <system_error>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "app/cli/ApplyCommand.h"
#include "app/cli/InfoCommand.h"
#include "app/cli/ListCommands.h"
#include "app/cli/OutputPlan.h"
#include "app/cli/Progress.h"
#include "app/cli/ViewCommand.h"
#include "base/ZrLog.h"
#include "engine/core/ZrArgDecl.h"

namespace cli {
namespace {

constexpr const char* kProgramHelp =
    "Tessel, a photo editor. `tessel` alone opens the photo grid of your Pictures folder, and\n"
    "`tessel --library DIR` that of another folder; `tessel view FILE` (or just `tessel FILE`)\n"
    "opens a photo in a window; the other subcommands run without a window, on a headless GPU\n"
    "context.";

constexpr const char* kExitStatusHelp =
    "Exit status: 0 when everything succeeded, 1 when a file failed, 2 for a usage error.";

// The largest side the filters ask the renderer for, which llvmpipe's textures also allow.
constexpr int kMaxEditSide = 16384;

// These must match the names given to add_subcommand below. A subcommand missing here would never
// run when typed first, because its name would be taken for a photo or refused as unknown. The
// message for an unknown subcommand spells the names out again.
constexpr const char* kSubcommands[] = {"view", "apply", "info", "filters", "looks", "effects"};

constexpr const char* kViewFooter =
    "The photo is loaded (EXIF orientation applied), the recipe's filters are pushed first and\n"
    "then each --filter in the order given, and the result is shown fitted into the window.\n"
    "\n"
    "In the window: the wheel or a touchpad pinch zooms about the pointer, dragging pans, a\n"
    "double click switches between the fitted photo and 100 % (one photo pixel per screen\n"
    "pixel); + and - zoom, 0 fits, 1 shows 100 %; S (or the Split button) cycles the comparison\n"
    "with the original: left/right, top/bottom, off; F11 switches full screen; Escape closes.\n"
    "\n"
    "Examples:\n"
    "  tessel photo.jpg\n"
    "  tessel view photo.jpg --filter adjust:contrast=0.7 --recipe look.json\n"
    "\n"
    "Exit status: 0 when the window was closed, 1 when the photo cannot be opened or no OpenGL\n"
    "3.3 context can be made, 2 for a usage error.";

constexpr const char* kApplyFooter =
    "Each input is loaded (EXIF orientation applied, the longer side capped at 8192 pixels, or\n"
    "at --max-side, with one line when a photo is reduced), the recipe's filters are pushed\n"
    "first and then each --filter in the order given, the stack is rendered at full resolution,\n"
    "and the result is saved with the input's metadata (orientation 1, the new pixel size).\n"
    "Files run as a batch: decoding and encoding of neighbouring files overlap the GPU work.\n"
    "--files-from and --shard K/N spread a library over many jobs: every job reads the same\n"
    "list and keeps the inputs of its own shard. The list holds one path a line (a NUL byte is\n"
    "refused: use find -print, not -print0); a path listed twice is taken once.\n"
    "\n"
    "An input is never overwritten: an output that is an input (the same path, or the same file\n"
    "through a link) is refused, and so are two inputs with the same output name.\n"
    "\n"
    "Filters: `tessel filters` lists every filter with what each argument accepts and means;\n"
    "`tessel looks` and `tessel effects` list the looks and effects of the \"lut\" and \"fx\"\n"
    "filters. A look or an effect may be given by id or by name, in any case: lut:id=300,\n"
    "lut:id=Hollywood and lut:name=cinematic are the same look.\n"
    "Recipe: {\"version\": 1, \"filters\": [{\"filter\": \"adjust\", \"args\": {\"contrast\": 0.7}}, ...]}\n"
    "or the bare list [{\"filter\": ...}, ...].\n"
    "\n"
    "Unknown filters, arguments, looks or effects, values outside an argument's range and\n"
    "arguments a filter refuses are usage errors, reported before any file is processed. A file\n"
    "that fails (unreadable, not an image, cannot be written, or fails the check of --verify)\n"
    "gets one line naming it and the reason; the other files go on.\n"
    "\n"
    "Examples:\n"
    "  tessel apply in.jpg -o out.jpg --filter adjust:contrast=0.7,saturation=0.6\n"
    "  tessel apply *.jpg --out-dir done --format png --recipe look.json --jobs 4\n"
    "  tessel apply in.heic -o half.png --filter crop:x=0.25,y=0.25,w=0.5,h=0.5 --verify\n"
    "  tessel apply in.jpg -o graded.jpg --filter lut:name=Hollywood --filter fx:name=\"Grain 1\"\n"
    "  find . -name '*.jpg' | tessel apply --files-from - --out-dir done --shard 0/4\n"
    "\n"
    "Exit status: 0 when every file was written, 1 when some failed, 2 for a usage error.";

constexpr const char* kInfoFooter =
    "Only the header and the metadata are read, so any size is quick. Without --json, a summary:\n"
    "size, orientation, camera, lens, date taken, exposure, GPS position in decimal degrees and\n"
    "the colour profile, as far as the file tells them. With --json, one object that holds: file;\n"
    "format; width and height as stored; channels as decoded (1 to 4); the EXIF orientation (1\n"
    "when there is none); uprightWidth and uprightHeight, the size once the orientation is\n"
    "applied; loadedWidth and loadedHeight, what apply works on by default (capped at 8192,\n"
    "upright); properties, the property dictionary (Orientation, PixelWidth, PixelHeight,\n"
    "{Exif}, {TIFF}, {GPS}, ...); edit, for a photo that Tessel saved: the original's path in\n"
    "the library and its SHA-256, the recipe, and its filters as --filter values (or, for a\n"
    "damaged record, recipeProblem). The summary names them too.\n"
    "\n"
    "Exit status: 0, or 1 when the file cannot be read as an image.";

// "; did you mean "apply"?" for a mistyped subcommand, else empty.
std::string didYouMeanSubcommand(const std::string& typed) {
    std::vector<std::string> near =
        zrNearestNames(typed, std::vector<std::string>(std::begin(kSubcommands), std::end(kSubcommands)));
    if (near.empty()) return {};
    std::string text = "; did you mean";
    for (size_t i = 0; i < near.size(); ++i)
        text += (i == 0 ? " \"" : i + 1 == near.size() ? " or \"" : ", \"") + near[i] + "\"";
    return text + "?";
}

// Engine log lines outside a batch (for example a filter that refuses its arguments) go to
// the command line's error stream.
class ConsoleLog {
public:
    // The sink holds a reference to err, so the stream has to outlive this object. The sink that
    // was there before is kept for the destructor.
    explicit ConsoleLog(std::ostream& err) {
        mPrevious = zr::setLogSink(
            [&err](const std::string& line) { err << "tessel: " << withoutLogLevel(line) << '\n'; });
    }
    // Sinks are put back in the reverse order of their setting. The quiet sink that runInfo sets
    // inside this one's lifetime is gone again before this runs.
    ~ConsoleLog() { zr::setLogSink(std::move(mPrevious)); }
    // A copy would put the old sink back a second time, at the end of its own life, so copying is
    // ruled out.
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

private:
    zr::LogSink mPrevious;
};

}  // namespace

int runCommandLine(const std::vector<std::string>& args, const Console& console,
                   const Viewer& viewer) {
    CLI::App app(kProgramHelp, "tessel");
    app.footer(kExitStatusHelp);
    app.set_version_flag("--version", std::string("tessel ") + TESSEL_VERSION);
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");

    ViewOptions view;
    CLI::App* viewCommand = app.add_subcommand(
        "view", "Open a photo on the editing screen: edit, zoom, pan, compare and save");
    viewCommand->footer(kViewFooter);
    viewCommand->add_option("file", view.file, "The photo (JPEG, PNG, HEIC, ...)")
        ->required()
        ->type_name("FILE");
    viewCommand
        ->add_option("--filter", view.filters,
                     "A filter to push, NAME or NAME:ARG=VALUE,...; repeat for more, pushed in "
                     "order after the recipe's")
        ->type_name("NAME:ARG=VALUE,...")
        ->allow_extra_args(false);
    viewCommand
        ->add_option("--recipe", view.recipe, "An edit recipe (JSON) whose filters come first")
        ->type_name("FILE.json");

    ApplyOptions apply;
    CLI::App* applyCommand =
        app.add_subcommand("apply", "Edit photos with a stack of filters and save the results");
    applyCommand->footer(kApplyFooter);
    applyCommand->add_option("inputs", apply.inputs, "Photos to edit (JPEG, PNG, HEIC, ...)")
        ->type_name("INPUT");
    applyCommand
        ->add_option("--files-from", apply.filesFrom,
                     "More inputs: a file of paths, one a line, or - for standard input")
        ->type_name("FILE|-");
    applyCommand
        ->add_option("--shard", apply.shard,
                     "Only the inputs of shard K of N (K from 0 to N-1), split by path the same "
                     "way on every machine, for one job of an array")
        ->type_name("K/N");
    CLI::Option* output =
        applyCommand
            ->add_option("-o,--output", apply.output,
                         "The result of the one input; its extension (.jpg, .jpeg, .png or "
                         ".heic, in any case) chooses the format")
            ->type_name("OUTPUT");
    CLI::Option* outDir =
        applyCommand
            ->add_option("--out-dir", apply.outDir,
                         "Folder for the results, each named after its input's stem (created "
                         "when missing)")
            ->type_name("DIR");
    output->excludes(outDir);
    applyCommand
        ->add_option("--format", apply.format,
                     "Format of the results in --out-dir; default: the input's own when it is "
                     "one of these, else jpg")
        ->check(CLI::IsMember(formatChoices()))
        ->type_name("FORMAT")
        ->needs(outDir);
    applyCommand->add_option("--quality", apply.quality, "JPEG quality of the results, 1 to 100")
        ->check(CLI::Range(1, 100))
        ->type_name("Q")
        ->capture_default_str();
    applyCommand
        ->add_option("--heic-quality", apply.heicQuality,
                     "HEIC quality of the results, 1 to 100; default: the encoder's own")
        ->check(CLI::Range(1, 100))
        ->type_name("Q");
    applyCommand
        ->add_option("--chroma", apply.chroma,
                     "JPEG chroma resolution: 420 (half in each direction) or 444 (full)")
        ->check(CLI::IsMember({"420", "444"}))
        ->type_name("420|444")
        ->capture_default_str();
    applyCommand
        ->add_option("--filter", apply.filters,
                     "A filter to push, NAME or NAME:ARG=VALUE,...; repeat for more, pushed in "
                     "order after the recipe's")
        ->type_name("NAME:ARG=VALUE,...")
        ->allow_extra_args(false);
    applyCommand
        ->add_option("--recipe", apply.recipe, "An edit recipe (JSON) whose filters come first")
        ->type_name("FILE.json");
    applyCommand->add_flag("--verify", apply.verify,
                           "Check each saved file (decode it again and compare with what was "
                           "rendered) and print the check's report; a failed check fails the "
                           "file");
    applyCommand
        ->add_option("--max-side", apply.maxSide,
                     "The editing size cap: a photo whose longer side is larger is reduced to it, "
                     "with one line naming both sizes; up to 16384, the largest side the "
                     "renderer and the filters handle (the 1 GiB decode budget still holds)")
        ->check(CLI::Range(1, kMaxEditSide))
        ->type_name("N")
        ->capture_default_str();
    applyCommand
        ->add_option("--longest-side", apply.longestSide,
                     "The results' longer side: a result that is larger, after its filters, is "
                     "reduced to N pixels by averaging each pixel's area as it is written, and "
                     "records the new size; 0 keeps the size")
        ->check(CLI::Range(0, kMaxEditSide))
        ->type_name("N")
        ->capture_default_str();
    applyCommand->add_flag("--to-srgb", apply.toSrgb,
                           "Convert the results' colours from the photo's (its profile or colour "
                           "description; none is sRGB) to sRGB and tag them so, for where colours "
                           "are not managed; otherwise they keep the photo's values and profile");
    CLI::Option* recordOriginal =
        applyCommand
            ->add_option("--record-original", apply.recordOriginal,
                         "Record the result as an edit of this original, as the editor's saves do: "
                         "its path relative to the library folder, written with the recipe into "
                         "the result's XMP; needs --original-sha256 and exactly one input")
            ->type_name("RELATIVE");
    applyCommand
        ->add_option("--original-sha256", apply.originalSha256,
                     "The SHA-256 of the original's bytes (64 lower-case hex digits), recorded "
                     "with --record-original")
        ->type_name("HEX")
        ->needs(recordOriginal);
    // Its default asks the system for the usable processors, which only apply and the help need,
    // not every short command.
    CLI::Option* jobs =
        applyCommand
            ->add_option("--jobs", apply.jobs,
                         "Decode and encode workers; at most JOBS + 2 x (render queues) files are in "
                         "memory at once")
            ->check(CLI::Range(1, 64))
            ->type_name("N");
    applyCommand
        ->add_option("--render-queues", apply.renderQueues,
                     "Worker processes of a batch that renders, each with a GPU context of its "
                     "own; default: the processors this process may use, as far as the memory "
                     "budget lets them work at once; 1 keeps the batch in one process. The "
                     "results are the same whatever the number")
        ->check(CLI::Range(1, 8))
        ->type_name("N");

    std::string infoFile;
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Print a photo's size, orientation, camera, exposure, position and colour profile");
    infoCommand->footer(kInfoFooter);
    bool infoJson = false;
    infoCommand->add_flag("--json", infoJson, "Everything as one JSON object, with the whole property dictionary");
    infoCommand->add_option("file", infoFile, "The photo")->required()->type_name("FILE");

    bool filtersJson = false;
    CLI::App* filtersCommand = app.add_subcommand(
        "filters", "List every filter and what it does, with each argument's range, neutral value, unit "
        "and meaning");
    filtersCommand->add_flag("--json", filtersJson, "Print a JSON list instead of a table");

    bool looksJson = false;
    CLI::App* looksCommand = app.add_subcommand(
        "looks", "List the looks (\"id\" or \"name\" of filter \"lut\"): id, name, alias, kind, "
        "strength");
    looksCommand->footer(
        "Name: as the look menu names it (\"No Filter\", which the menu does not offer, by the look\n"
        "table's name). Alias: the look table's own name where it differs; it selects the look too.\n"
        "Kinds: cube (a 9 x 9 x 9 colour cube), curves (three tone curves after a saturation factor,\n"
        "the strength).");
    looksCommand->add_flag("--json", looksJson, "Print a JSON list instead of a table");

    bool effectsJson = false;
    CLI::App* effectsCommand = app.add_subcommand(
        "effects",
        "List the effects (\"id\" or \"name\" of filter \"fx\"): id, name, program, kind, noise, "
        "parameter");
    effectsCommand->footer(
        "Name: as the effects tool names it; \"(internal)\" marks the entries the tool does not\n"
        "offer (variants, the test entry, passes other filters use).\n"
        "Kinds: internal (one pass of the program), internal, blurred (the pass also reads a\n"
        "blurred copy), external (the filter of that name runs with the effect's values). Noise:\n"
        "whether the pass reads the shared noise texture. Parameter: the program's integer\n"
        "parameter, or the toon style of the sketch and cartoon effects.");
    effectsCommand->add_flag("--json", effectsJson, "Print a JSON list instead of a table");

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!args.empty() && !args.front().empty() && args.front().front() != '-' &&
        std::find(std::begin(kSubcommands), std::end(kSubcommands), args.front()) ==
            std::end(kSubcommands)) {
        if (!namesAPhoto(args.front())) {
            console.err << "tessel: unknown subcommand \"" << args.front() << "\""
                        << didYouMeanSubcommand(args.front())
                        << " (view, apply, info, filters, looks, effects; see tessel --help)\n";
            return kExitUsage;
        }
        reversed.push_back("view");
    }
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        jobs->default_str(std::to_string(defaultJobs()));
        int status = app.exit(e, console.out, console.err);
        return status == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
    }

    ConsoleLog log(console.err);
    // Threads are the one resource the commands make that the system may refuse at any
    // point (ulimit -u, ulimit -v); that ends the command with one line, not an abort.
    try {
        if (*viewCommand) return runView(view, console, viewer);
        if (*applyCommand) {
            if (jobs->count() == 0) apply.jobs = defaultJobs();
            return runApply(apply, console);
        }
        if (*infoCommand) return runInfo(infoFile, infoJson, console);
    } catch (const std::system_error& e) {
        console.err << "tessel: cannot start a thread: " << e.what() << '\n';
        return kExitFailed;
    }
    if (*filtersCommand) return runFilters(filtersJson, console);
    if (*looksCommand) return runLooks(looksJson, console);
    if (*effectsCommand) return runEffects(effectsJson, console);
    return kExitUsage;
}

}  // namespace cli

int runCommandLine(int argc, char** argv, const cli::Viewer& viewer) {
    // Skips the program name. With argc 3 this copies argv[1] and argv[2]; with argc 0 the range
    // is empty, where a plain argv + 1 would start behind its end.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    // The terminal test asks about standard error because that is the stream passed as err. The
    // input stream is left at Console's default, std::cin.
    return cli::runCommandLine(args, {std::cout, std::cerr, cli::isTerminal(STDERR_FILENO)}, viewer);
}
