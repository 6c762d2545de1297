#include "engine/api/ZrRecipe.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/api/ZrFilterRegistry.h"
#include "base/ZrLog.h"

namespace {

using Json = nlohmann::json;

// A version-1 recipe nests four levels (recipe, list, step, arguments); anything deeper is
// wrong anyway, and stopping early keeps a hostile text from building a huge tree.
constexpr int kMaxDepth = 8;

ZrRecipeParse failure(std::string error) {
    ZrRecipeParse result;
    result.error = std::move(error);
    return result;
}

// The library's messages start with an identifier in brackets that means nothing to a user.
std::string withoutExceptionId(const char* what) {
    std::string text = what;
    if (!text.empty() && text.front() == '[') {
        size_t end = text.find("] ");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// Parses the text into a tree, refusing duplicate keys (the library would keep the last one
// silently) and deep nesting.
bool parseTree(std::string_view text, Json& tree, std::string& error) {
    std::vector<std::set<std::string>> keysByDepth;
    std::string problem;
    auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (!problem.empty()) return false;
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            if (depth >= kMaxDepth) {
                problem = "the recipe is nested too deeply";
                return false;
            }
            if (event == Json::parse_event_t::object_start) {
                if (keysByDepth.size() <= static_cast<size_t>(depth))
                    keysByDepth.resize(static_cast<size_t>(depth) + 1);
                keysByDepth[static_cast<size_t>(depth)].clear();
            }
            return true;
        case Json::parse_event_t::key: {
            size_t level = depth > 0 ? static_cast<size_t>(depth - 1) : 0;
            if (keysByDepth.size() <= level) keysByDepth.resize(level + 1);
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!keysByDepth[level].insert(key).second) {
                problem = "duplicate key " + inQuotes(key);
                return false;
            }
            return true;
        }
        default:
            return true;
        }
    };
    try {
        tree = Json::parse(text.begin(), text.end(), watch);
    } catch (const Json::exception& e) {
        error = problem.empty() ? withoutExceptionId(e.what()) : problem;
        return false;
    }
    if (!problem.empty()) {
        error = problem;
        return false;
    }
    return true;
}

bool readValue(const Json& value, ZrArgValue& out) {
    if (value.is_string()) {
        out = value.get<std::string>();
        return true;
    }
    if (!value.is_number()) return false;
    double number = value.get<double>();
    if (!std::isfinite(number)) return false;
    out = number;
    return true;
}

std::string readStep(const Json& item, const std::string& where, ZrRecipeStep& step) {
    if (!item.is_object()) return where + ": expected an object with \"filter\" and \"args\"";
    for (const auto& [key, value] : item.items()) {
        (void)value;
        if (key != "filter" && key != "args")
            return where + ": unknown key " + inQuotes(key) + " (a step has \"filter\" and \"args\")";
    }
    auto filter = item.find("filter");
    if (filter == item.end()) return where + ": missing \"filter\"";
    if (!filter->is_string() || filter->get_ref<const std::string&>().empty())
        return where + ".filter: expected a filter name";
    step.filter = filter->get<std::string>();
    auto args = item.find("args");
    if (args == item.end()) return {};
    if (!args->is_object()) return where + ".args: expected an object of argument values";
    for (const auto& [name, value] : args->items()) {
        if (name.empty()) return where + ".args: an argument name is empty";
        ZrArgValue parsed;
        if (!readValue(value, parsed))
            return where + ".args." + name + ": expected a number";
        step.args.emplace(name, std::move(parsed));
    }
    return {};
}

std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool parseNumber(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [stop, status] = std::from_chars(text.data(), end, value);
    return status == std::errc() && stop == end && std::isfinite(value);
}

bool isName(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

std::string argumentList(const IZrFilter& filter) {
    std::string names;
    for (const ZrArg* arg : filter.declaredArgs()) {
        if (!names.empty()) names += ", ";
        names += arg->name();
    }
    return names.empty() ? "it takes no arguments" : "it takes " + names;
}

}  // namespace

ZrRecipeParse parseRecipe(std::string_view text) {
    Json tree;
    std::string error;
    if (!parseTree(text, tree, error)) return failure(error);

    const Json* list = &tree;
    std::string where = "";
    if (tree.is_object()) {
        for (const auto& [key, value] : tree.items()) {
            (void)value;
            if (key != "version" && key != "filters")
                return failure("unknown key " + inQuotes(key) +
                               " (a recipe has \"version\" and \"filters\")");
        }
        auto version = tree.find("version");
        if (version == tree.end()) return failure("missing \"version\"");
        if (!version->is_number_integer()) return failure("\"version\" must be a whole number");
        if (version->get<int64_t>() != kRecipeVersion)
            return failure(zr::formatText("unsupported recipe version %lld (this program reads %d)",
                                          static_cast<long long>(version->get<int64_t>()),
                                          kRecipeVersion));
        auto filters = tree.find("filters");
        if (filters == tree.end()) return failure("missing \"filters\"");
        list = &*filters;
        where = "filters";
    }
    if (!list->is_array())
        return failure(where.empty() ? "expected a recipe object or a list of filters"
                                     : "\"filters\" must be a list");

    ZrRecipeParse result;
    for (size_t i = 0; i < list->size(); ++i) {
        ZrRecipeStep step;
        std::string problem = readStep((*list)[i], where + "[" + std::to_string(i) + "]", step);
        if (!problem.empty()) return failure(problem);
        result.steps.push_back(std::move(step));
    }
    return result;
}

std::string serializeRecipe(const std::vector<ZrRecipeStep>& steps) {
    nlohmann::ordered_json filters = nlohmann::ordered_json::array();
    for (const ZrRecipeStep& step : steps) {
        nlohmann::ordered_json args = nlohmann::ordered_json::object();
        for (const auto& [name, value] : step.args) {
            if (const double* number = std::get_if<double>(&value))
                args[name] = *number;
            else
                args[name] = std::get<std::string>(value);
        }
        filters.push_back({{"filter", step.filter}, {"args", std::move(args)}});
    }
    nlohmann::ordered_json recipe = {{"version", kRecipeVersion}, {"filters", std::move(filters)}};
    return recipe.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

ZrRecipeParse parseFilterFlag(std::string_view text) {
    size_t colon = text.find(':');
    ZrRecipeStep step;
    step.filter = std::string(trimmed(text.substr(0, colon)));
    if (step.filter.empty()) return failure("missing filter name before ':'");
    if (!isName(step.filter))
        return failure("filter name \"" + step.filter + "\" is not letters, digits and '_'");
    if (colon != std::string_view::npos) {
        std::string_view rest = text.substr(colon + 1);
        if (trimmed(rest).empty())
            return failure("no arguments after ':' (write NAME alone for none)");
        for (;;) {
            size_t comma = rest.find(',');
            std::string_view item = trimmed(rest.substr(0, comma));
            size_t equals = item.find('=');
            if (item.empty()) return failure("an empty argument between commas");
            if (equals == std::string_view::npos)
                return failure("argument \"" + std::string(item) + "\" has no '=VALUE'");
            std::string name(trimmed(item.substr(0, equals)));
            std::string_view valueText = trimmed(item.substr(equals + 1));
            if (name.empty()) return failure("missing argument name before '='");
            if (!isName(name))
                return failure("argument name \"" + name + "\" is not letters, digits and '_'");
            double value = 0;
            if (!parseNumber(valueText, value))
                return failure("value \"" + std::string(valueText) + "\" of argument " +
                               inQuotes(name) + " is not a number");
            if (!step.args.emplace(name, value).second)
                return failure("argument " + inQuotes(name) + " given twice");
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
    }
    ZrRecipeParse result;
    result.steps.push_back(std::move(step));
    return result;
}

std::string checkRecipeStep(const ZrRecipeStep& step) {
    ZrFilterPtr filter = createFilter(step.filter);
    if (!filter) return "unknown filter " + inQuotes(step.filter);
    for (const auto& [name, value] : step.args) {
        const ZrArg* declared = nullptr;
        for (const ZrArg* arg : filter->declaredArgs())
            if (name == arg->name()) declared = arg;
        std::string which = "argument " + inQuotes(name) + " of filter " + inQuotes(step.filter);
        if (!declared) return "unknown " + which + " (" + argumentList(*filter) + ")";
        const double* number = std::get_if<double>(&value);
        if (!number || !std::isfinite(*number)) return which + " must be a number";
        // Colours are unsigned 0xAARRGGBB numbers, so integers span both 32-bit ranges.
        if (declared->type() == ZrArgType::Int &&
            (*number != std::trunc(*number) ||
             *number < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
             *number > static_cast<double>(std::numeric_limits<uint32_t>::max())))
            return which + " must be a whole number of 32 bits";
    }
    if (!filter->parseArgs(ZrFilterArgsDict(step.args)))
        return "filter " + inQuotes(step.filter) + " refuses these arguments";
    return {};
}

std::string checkRecipeSteps(const std::vector<ZrRecipeStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        std::string problem = checkRecipeStep(steps[i]);
        if (!problem.empty()) return "filters[" + std::to_string(i) + "]: " + problem;
    }
    return {};
}
