#pragma once

// What a filter argument accepts and means, declared once beside the argument field and read
// by parsing, recipe checking, the command line's listing and the sliders.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One value of an argument that takes a fixed set of values (a look id, a flip direction).
struct ZrArgChoice {
    int32_t value = 0;
    // The names it may be given by, the one to show first; matched without regard to case,
    // blanks and dashes. Empty for a value known only by its number.
    std::vector<std::string> names;
    // Offered to the user (a tool menu entry); false for entries used only inside the engine.
    bool offered = true;
};
using ZrArgChoices = std::vector<ZrArgChoice>;

class ZrArgRange {
public:
    enum class Kind { Interval, MultipleOf, Choices };

    // min..max; a value up to slack beyond either end is accepted (and clamped by the filter).
    static ZrArgRange interval(double min, double max, double slack = 0);
    static ZrArgRange multipleOf(int32_t step);
    // choices() is called when the range is read, so that tables built on first use work.
    static ZrArgRange oneOf(const ZrArgChoices& (*choices)());

    Kind kind() const { return mKind; }
    double min() const { return mMin; }
    double max() const { return mMax; }
    double slack() const { return mSlack; }
    int32_t step() const { return mStep; }
    // Empty for intervals and multiples.
    const ZrArgChoices& choices() const;

    bool allows(double value) const;
    // The allowed values as a reader wants them: "0..1", "multiples of 90",
    // "0 (none), 1 (horizontal), 2 (vertical)", "0, 100..119, 200..218".
    std::string text() const;

private:
    ZrArgRange() = default;

    Kind mKind = Kind::Interval;
    double mMin = 0;
    double mMax = 0;
    double mSlack = 0;
    int32_t mStep = 1;
    const ZrArgChoices& (*mChoices)() = nullptr;
};

struct ZrArgInfo {
    ZrArgRange range;
    // The value that leaves the image as it is, where there is one.
    std::optional<double> neutral;
    // "degrees", "fraction of the width", "colour as 0xAARRGGBB", ...; empty for a plain number.
    const char* unit = "";
    // One line: what the argument changes.
    const char* meaning = "";
    // Another argument name under which a text names one of the choices ("name" for "id").
    const char* nameAlias = nullptr;
};

// Units used by the declarations, so that the listing spells each the same way.
namespace zr::unit {
inline constexpr const char* kDegrees = "degrees";
inline constexpr const char* kFractionOfWidth = "fraction of the width";
inline constexpr const char* kFractionOfHeight = "fraction of the height";
inline constexpr const char* kColour = "colour as 0xAARRGGBB";
inline constexpr const char* kThousandths = "thousandths of the longer side";
inline constexpr const char* kPixels = "pixels";
}  // namespace zr::unit

// Shortest decimal text that reads back as the same double: 0.7, 1e+308, 2147483648.
std::string zrNumberText(double value);

// A name reduced to what matching looks at: lower case, without blanks, dashes and '_'.
std::string zrNameKey(const std::string& name);

// Up to three of the candidates closest to a mistyped name (edit distance on name keys, at
// most a third of the name's length plus one), nearest first.
std::vector<std::string> zrNearestNames(const std::string& name,
                                        const std::vector<std::string>& candidates);
