#include "app/cli/ListCommands.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/api/ZrFilterRegistry.h"
#include "base/ZrLog.h"
#include "engine/filters/ZrChoices.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrLooks.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;
using Row = std::vector<std::string>;

// Defaults and strengths are 32-bit floats: print them as written (0.7, not 0.699999988).
std::string shortNumber(double value) { return zr::formatText("%g", value); }
// Rounds through text: a float 0.7 widened to double is 0.699999988, prints as "0.7" with six
// significant digits, and parses back to the double nearest 0.7, which the JSON writer then shows
// as 0.7.
double shortValue(double value) { return std::strtod(shortNumber(value).c_str(), nullptr); }

std::string defaultText(const ZrArg& arg) {
    // Integers bypass %g, whose six significant digits would turn 1234567 into 1.23457e+06.
    if (arg.type() == ZrArgType::Int)
        return std::to_string(static_cast<long long>(arg.defaultValue()));
    return shortNumber(arg.defaultValue());
}

Json defaultJson(const ZrArg& arg) {
    // Stored as a JSON integer, so a default of 3 is dumped as 3 and not as 3.0.
    if (arg.type() == ZrArgType::Int) return static_cast<int64_t>(arg.defaultValue());
    return shortValue(arg.defaultValue());
}

// Takes two passes: the first finds the widest cell of each column, the second pads to it. Widths
// count bytes, and rows may differ in length.
void printTable(std::ostream& out, const std::vector<Row>& rows) {
    std::vector<size_t> widths;
    for (const Row& row : rows) {
        // Growing to the longest row so far never shrinks the list, and new columns start at width
        // 0.
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const Row& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The gap is two spaces beyond the widest cell: in a column 4 wide, "ID" is followed
            // by 4 spaces. The subtraction cannot wrap, since the width is the maximum over these
            // same cells.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

const char* typeName(ZrArgType type) { return type == ZrArgType::Int ? "int" : "float"; }

const char* kindName(ZrLookKind kind) { return kind == ZrLookKind::Cube ? "cube" : "curves"; }

const char* kindName(ZrFxKind kind) {
    switch (kind) {
    case ZrFxKind::Internal:
        return "internal";
    case ZrFxKind::InternalBlurred:
        return "internal, blurred";
    case ZrFxKind::External:
        return "external";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "internal";
}

}  // namespace

namespace {

// "0..1, 0.5 = unchanged, default 0.2", with the unit after the range.
std::string rangeText(const ZrArg& arg) {
    const ZrArgInfo& info = arg.info();
    // Colours read as they are written: 0xAARRGGBB.
    const bool colour = std::string(info.unit) == zr::unit::kColour;
    // Goes through int64_t because converting a negative double straight to uint32_t is undefined;
    // this way -1 wraps to 0xFFFFFFFF.
    auto hex = [](double value) {
        return zr::formatText("0x%08X", static_cast<uint32_t>(static_cast<int64_t>(value)));
    };
    std::string text = colour ? hex(info.range.min()) + ".." + hex(info.range.max()) : info.range.text();
    if (*info.unit) text += std::string(" ") + info.unit;
    if (info.neutral) text += ", " + shortNumber(*info.neutral) + " = unchanged";
    // A default equal to the neutral value is left out, as the "= unchanged" part has already
    // shown that number.
    if (!info.neutral || *info.neutral != arg.defaultValue())
        text += ", default " + (colour ? hex(arg.defaultValue()) : defaultText(arg));
    return text;
}

// The key tells a reader which kind of range it is: min with max, multipleOf, or oneOf.
Json rangeJson(const ZrArgRange& range) {
    switch (range.kind()) {
    case ZrArgRange::Kind::Interval:
        return {{"min", shortValue(range.min())}, {"max", shortValue(range.max())}};
    case ZrArgRange::Kind::MultipleOf:
        return {{"multipleOf", range.step()}};
    case ZrArgRange::Kind::Choices: {
        // Starts as an explicit array so that an empty choice list gives [] and not null.
        Json values = Json::array();
        for (const ZrArgChoice& choice : range.choices()) values.push_back(choice.value);
        return {{"oneOf", std::move(values)}};
    }
    }
    return {};
}

}  // namespace

int runFilters(bool json, const Console& console) {
    Json list = Json::array();
    for (const auto& [name, factory] : filterRegistry()) {
        // A filter is made for each name only to ask for its meaning and declared arguments; it is
        // not run here.
        ZrFilterPtr filter = factory();
        Json args = Json::array();
        // With json this writes an empty string, so the output holds nothing but the document
        // dumped at the end.
        console.out << (json ? "" : name + ": " + filter->meaning() + "\n");
        for (const ZrArg* arg : filter->declaredArgs()) {
            const ZrArgInfo& info = arg->info();
            Json entry = {{"name", arg->name()},
                          {"type", typeName(arg->type())},
                          {"default", defaultJson(*arg)},
                          {"range", rangeJson(info.range)},
                          {"unit", info.unit},
                          {"meaning", info.meaning}};
            // The key is absent when the argument has no neutral value, so readers must test for
            // it.
            if (info.neutral) entry["neutral"] = shortValue(*info.neutral);
            args.push_back(std::move(entry));
            if (!json)
                console.out << "  " << name << ' ' << arg->name() << ' ' << rangeText(*arg) << ": "
                            << info.meaning << '\n';
        }
        list.push_back({{"name", name}, {"meaning", filter->meaning()}, {"args", std::move(args)}});
    }
    if (json) console.out << list.dump(2) << '\n';
    return kExitOk;
}

int runLooks(bool json, const Console& console) {
    Json list = Json::array();
    std::vector<Row> rows{{"ID", "NAME", "ALIAS", "KIND", "STRENGTH"}};
    for (const ZrLook& look : lookTable().looks()) {
        // One name per look, the one the look menu shows; the table's own name still selects
        // the look, so it is listed beside it where it differs.
        const char* menuName = lookMenuName(look.id);
        const std::string name = menuName ? menuName : look.name;
        Json aliases = Json::array();
        if (name != look.name) aliases.push_back(look.name);
        list.push_back({{"id", look.id},
                        {"name", name},
                        {"aliases", aliases},
                        {"inMenu", menuName != nullptr},
                        {"kind", kindName(look.kind)},
                        {"strength", shortValue(look.strength)}});
        rows.push_back({std::to_string(look.id), name, name != look.name ? look.name : "-",
                        kindName(look.kind), shortNumber(look.strength)});
    }
    if (json)
        console.out << list.dump(2) << '\n';
    else
        printTable(console.out, rows);
    return kExitOk;
}

int runEffects(bool json, const Console& console) {
    Json list = Json::array();
    std::vector<Row> rows{{"ID", "NAME", "PROGRAM", "KIND", "NOISE", "PARAMETER"}};
    for (const auto& [id, row] : fxTable()) {
        // A null name is what marks an effect as internal; the JSON carries that as its own flag
        // besides the empty name.
        const char* name = effectMenuName(id);
        list.push_back({{"id", id},
                        {"name", name ? name : ""},
                        {"internal", name == nullptr},
                        {"program", row.program},
                        {"kind", kindName(row.kind)},
                        {"noise", row.noise},
                        {"parameter", row.param}});
        rows.push_back({std::to_string(id), name ? name : "(internal)", row.program, kindName(row.kind),
                        row.noise ? "yes" : "no", std::to_string(row.param)});
    }
    if (json)
        console.out << list.dump(2) << '\n';
    else
        printTable(console.out, rows);
    return kExitOk;
}

}  // namespace cli
