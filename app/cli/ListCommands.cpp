#include "app/cli/ListCommands.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/api/ZrFilterRegistry.h"
#include "base/ZrLog.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrLooks.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;
using Row = std::vector<std::string>;

// Defaults and strengths are 32-bit floats: print them as written (0.7, not 0.699999988).
std::string shortNumber(double value) { return zr::formatText("%g", value); }
double shortValue(double value) { return std::strtod(shortNumber(value).c_str(), nullptr); }

std::string defaultText(const ZrArg& arg) {
    if (arg.type() == ZrArgType::Int)
        return std::to_string(static_cast<long long>(arg.defaultValue()));
    return shortNumber(arg.defaultValue());
}

Json defaultJson(const ZrArg& arg) {
    if (arg.type() == ZrArgType::Int) return static_cast<int64_t>(arg.defaultValue());
    return shortValue(arg.defaultValue());
}

void printTable(std::ostream& out, const std::vector<Row>& rows) {
    std::vector<size_t> widths;
    for (const Row& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const Row& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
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
    return "internal";
}

}  // namespace

int runFilters(bool json, const Console& console) {
    Json list = Json::array();
    std::vector<Row> rows{{"FILTER", "ARGUMENT", "TYPE", "DEFAULT"}};
    for (const auto& [name, factory] : filterRegistry()) {
        ZrFilterPtr filter = factory();
        Json args = Json::array();
        bool first = true;
        for (const ZrArg* arg : filter->declaredArgs()) {
            args.push_back({{"name", arg->name()},
                            {"type", typeName(arg->type())},
                            {"default", defaultJson(*arg)}});
            rows.push_back({first ? name : "", arg->name(), typeName(arg->type()),
                            defaultText(*arg)});
            first = false;
        }
        if (first) rows.push_back({name, "-"});
        list.push_back({{"name", name}, {"args", std::move(args)}});
    }
    if (json)
        console.out << list.dump(2) << '\n';
    else
        printTable(console.out, rows);
    return kExitOk;
}

int runLooks(bool json, const Console& console) {
    Json list = Json::array();
    std::vector<Row> rows{{"ID", "NAME", "KIND", "STRENGTH"}};
    for (const ZrLook& look : lookTable().looks()) {
        list.push_back({{"id", look.id},
                        {"name", look.name},
                        {"kind", kindName(look.kind)},
                        {"strength", shortValue(look.strength)}});
        rows.push_back({std::to_string(look.id), look.name, kindName(look.kind),
                        shortNumber(look.strength)});
    }
    if (json)
        console.out << list.dump(2) << '\n';
    else
        printTable(console.out, rows);
    return kExitOk;
}

int runEffects(bool json, const Console& console) {
    Json list = Json::array();
    std::vector<Row> rows{{"ID", "PROGRAM", "KIND", "NOISE", "PARAMETER"}};
    for (const auto& [id, row] : fxTable()) {
        list.push_back({{"id", id},
                        {"program", row.program},
                        {"kind", kindName(row.kind)},
                        {"noise", row.noise},
                        {"parameter", row.param}});
        rows.push_back({std::to_string(id), row.program, kindName(row.kind),
                        row.noise ? "yes" : "no", std::to_string(row.param)});
    }
    if (json)
        console.out << list.dump(2) << '\n';
    else
        printTable(console.out, rows);
    return kExitOk;
}

}  // namespace cli
