#include "engine/api/ZrRecipe.h"

#include <algorithm>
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

// A failed parse carries only the error: steps read before the problem are dropped, so a caller
// never gets half a recipe.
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

// A value quoted in an error line: a hostile recipe may hold a megabyte in one string, or
// control characters that a terminal would act on.
constexpr size_t kMaxQuotedBytes = 60;

std::string shownText(std::string_view text) {
    size_t length = std::min(text.size(), kMaxQuotedBytes);
    // Never cut a UTF-8 sequence in two.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::string shown;
    for (char c : text.substr(0, length)) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            shown += zr::formatText("\\x%02X", byte);
        else
            shown += c;
    }
    if (length < text.size()) shown += "\u2026";
    return shown;
}

std::string inQuotes(std::string_view text) { return "\"" + shownText(text) + "\""; }

// The library's parse errors end in "last read: '...'" with the whole token, which may be a
// string of any length.
std::string shortenedParseError(std::string message) {
    constexpr std::string_view kLastRead = "last read: '";
    size_t start = message.find(kLastRead);
    if (start == std::string::npos || message.back() != '\'') return message;
    start += kLastRead.size();
    std::string token = message.substr(start, message.size() - 1 - start);
    return message.substr(0, start) + shownText(token) + "'";
}

// Parses the text into a tree, refusing duplicate keys (the library would keep the last one
// silently) and deep nesting.
// Thrown by the parse callback to stop at the first problem: a callback that only returns
// false discards the value but lets the parse run on to the end of the text.
struct StopParse {};

bool parseTree(std::string_view text, Json& tree, std::string& error) {
    std::vector<std::set<std::string>> keysByDepth;
    std::string problem;
    // Each step is an object and at most one object of arguments; a text with many more
    // objects than a recipe of the largest size is refused while it is read.
    size_t containers = 0;
    auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (!problem.empty()) return false;
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            if (depth >= kMaxDepth) {
                problem = "the recipe is nested too deeply";
                throw StopParse{};
            }
            if (++containers > 2 * kMaxRecipeFilters + 3) {
                problem = zr::formatText("a recipe holds at most %zu filters", kMaxRecipeFilters);
                throw StopParse{};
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
                throw StopParse{};
            }
            return true;
        }
        default:
            return true;
        }
    };
    try {
        tree = Json::parse(text.begin(), text.end(), watch);
    } catch (const StopParse&) {
        error = problem;
        return false;
    } catch (const Json::exception& e) {
        error = problem.empty() ? shortenedParseError(withoutExceptionId(e.what())) : problem;
        return false;
    }
    if (!problem.empty()) {
        error = problem;
        return false;
    }
    return true;
}

// Every number is stored as a double, so 3 and 3.0 give the same value. Booleans, null, lists and
// objects return false and leave out unchanged.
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
            return where + ".args." + shownText(name) + ": expected a number";
        step.args.emplace(name, std::move(parsed));
    }
    return {};
}

// Strips spaces and tabs only. The result is a view into the caller's text and lives no longer
// than that text.
std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Reads a decimal or 0x number that must fill the whole text. value may be overwritten even when
// the result is false: "12px" stores 12 and then fails because of the rest. Use it only after
// true.
bool parseNumber(std::string_view text, double& value) {
    // std::from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // Colours read best in hexadecimal: 0xFF000000.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // 0xFF000000 becomes 4278190080. Digits that need more than 64 bits make from_chars report
        // an error, and the text is then not a number.
        uint64_t whole = 0;
        const char* end = text.data() + text.size();
        auto [stop, status] = std::from_chars(text.data() + 2, end, whole, 16);
        value = static_cast<double>(whole);
        return status == std::errc() && stop == end;
    }
    const char* end = text.data() + text.size();
    auto [stop, status] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan", which isfinite turns away.
    return status == std::errc() && stop == end && std::isfinite(value);
}

bool isName(std::string_view text) {
    if (text.empty()) return false;
    // The cast matters: std::isalnum is undefined for negative values, which a plain char can hold
    // for bytes above 0x7f.
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Names of looks and effects are printable ASCII ("Full Moon", "BB-1"); anything else in a
// value is a typing accident.
bool isNameText(std::string_view text) {
    // Bytes above 0x7f fail either way: as negative values below 0x20 where char is signed, and as
    // values above 0x7e where it is not.
    for (char c : text)
        if (c < 0x20 || c > 0x7e) return false;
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

// Declared here, defined with the checks below.
std::string didYouMeanFilter(const std::string& name);
std::string foldNameGivenWithValue(ZrRecipeStep& step);
const ZrArg* argWithAlias(const IZrFilter& filter, const std::string& alias);

}  // namespace

ZrRecipeParse parseRecipe(std::string_view text) {
    // The parser would stop at a NUL byte and take what came before for the whole recipe.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos)
        return failure(zr::formatText("the recipe holds a NUL byte at offset %zu; a recipe is text", nul));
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

    if (list->size() > kMaxRecipeFilters)
        return failure(zr::formatText("a recipe holds at most %zu filters", kMaxRecipeFilters));
    ZrRecipeParse result;
    for (size_t i = 0; i < list->size(); ++i) {
        ZrRecipeStep step;
        std::string at = where + "[" + std::to_string(i) + "]";
        std::string problem = readStep((*list)[i], at, step);
        if (problem.empty()) {
            problem = foldNameGivenWithValue(step);
            if (!problem.empty()) problem = at + ": " + problem;
        }
        if (!problem.empty()) return failure(problem);
        result.steps.push_back(std::move(step));
    }
    return result;
}

namespace {
std::string nameOfValue(const IZrFilter& filter, const std::string& argName, double value,
                        const char*& alias);
}  // namespace

std::string serializeRecipe(const std::vector<ZrRecipeStep>& steps) {
    nlohmann::ordered_json filters = nlohmann::ordered_json::array();
    for (const ZrRecipeStep& step : steps) {
        ZrFilterPtr filter = createFilter(step.filter);
        nlohmann::ordered_json args = nlohmann::ordered_json::object();
        for (const auto& [name, value] : step.args) {
            const double* number = std::get_if<double>(&value);
            if (!number) {
                args[name] = std::get<std::string>(value);
                continue;
            }
            args[name] = *number;
            // A reader sees which look or effect an id is; reading folds the name back in.
            const char* alias = nullptr;
            std::string valueName = filter ? nameOfValue(*filter, name, *number, alias) : "";
            if (!valueName.empty() && !step.args.count(alias)) args[alias] = valueName;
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
        return failure("filter name " + inQuotes(step.filter) + " is not letters, digits and '_'");
    ZrFilterPtr filter = createFilter(step.filter);
    if (!filter)
        return failure("unknown filter " + inQuotes(step.filter) + didYouMeanFilter(step.filter));
    if (colon != std::string_view::npos) {
        std::string_view rest = text.substr(colon + 1);
        if (trimmed(rest).empty())
            return failure("no arguments after ':' (write NAME alone for none)");
        for (;;) {
            size_t comma = rest.find(',');
            std::string_view item = trimmed(rest.substr(0, comma));
            size_t equals = item.find('=');
            if (item.empty()) return failure("an empty argument between commas");
            if (equals == std::string_view::npos) {
                const ZrArg* named = nullptr;
                for (const ZrArg* arg : filter->declaredArgs())
                    if (arg->info().nameAlias && !named) named = arg;
                std::string hint = named ? " (write " + step.filter + ":" + named->info().nameAlias +
                                               "=" + std::string(item) + " to give it by name)"
                                         : "";
                return failure("argument " + inQuotes(item) + " has no '=VALUE'" + hint);
            }
            std::string name(trimmed(item.substr(0, equals)));
            std::string_view valueText = trimmed(item.substr(equals + 1));
            if (name.empty()) return failure("missing argument name before '='");
            if (!isName(name))
                return failure("argument name " + inQuotes(name) + " is not letters, digits and '_'");
            if (valueText.empty())
                return failure("argument " + inQuotes(name) + " has no value after '='");
            // A value that is not a number is a name (of a look, an effect, ...); checking
            // the step resolves it or says why not.
            // A name may look like a number (the looks "1930" and "1960"): under the argument
            // that takes names it stays a name.
            double number = 0;
            ZrArgValue value = std::string(valueText);
            if (!argWithAlias(*filter, name) && parseNumber(valueText, number)) {
                value = number;
            } else if (!isNameText(valueText)) {
                return failure("value " + inQuotes(valueText) + " of argument " +
                               inQuotes(name) + " is neither a number nor a name");
            }
            if (!step.args.emplace(name, std::move(value)).second)
                return failure("argument " + inQuotes(name) + " given twice");
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
    }
    if (std::string problem = foldNameGivenWithValue(step); !problem.empty()) return failure(problem);
    ZrRecipeParse result;
    result.steps.push_back(std::move(step));
    return result;
}

namespace {

// Three names a, b and c read "a", "b" or "c"; two are joined by "or" alone.
std::string quotedList(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += inQuotes(names[i]);
    }
    return text;
}

// "; did you mean "x" or "y"?" when some candidate is near, else empty.
std::string didYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    std::vector<std::string> near = zrNearestNames(name, candidates);
    if (near.empty()) return {};
    return "; did you mean " + quotedList(near) + "?";
}

// Words people reach for first, and the filter each means.
constexpr std::pair<const char*, const char*> kFilterSynonyms[] = {
    {"look", "lut"},       {"looks", "lut"},       {"effect", "fx"},     {"effects", "fx"},
    {"blur", "gblur"},     {"sharpen", "usm"},     {"rotate", "quickRot"}, {"rotate", "freeRot"},
    {"contrast", "adjust"}, {"exposure", "adjust"}, {"saturation", "adjust"},
};

std::vector<std::string> filterNames() {
    std::vector<std::string> names;
    for (const auto& [name, factory] : filterRegistry()) names.push_back(name);
    return names;
}

// The nearest filter names, or the filters a synonym stands for.
std::string didYouMeanFilter(const std::string& name) {
    // One word may stand for several filters: "rotate" suggests both quickRot and freeRot. The
    // table's words are compared with zrNameKey(name), so a new word must be written just as
    // zrNameKey would return it, or it never matches.
    std::vector<std::string> meant;
    for (const auto& [word, filter] : kFilterSynonyms)
        if (zrNameKey(name) == word) meant.emplace_back(filter);
    if (!meant.empty()) return "; did you mean " + quotedList(meant) + "?";
    std::string near = didYouMean(name, filterNames());
    if (!near.empty()) return near;
    // The last resort, when neither a synonym nor a near name is found: list all the filters.
    std::string all;
    for (const std::string& filter : filterNames()) all += (all.empty() ? "" : ", ") + filter;
    return " (the filters are " + all + ")";
}

// An exact, case-sensitive match on the declared name; aliases are looked up separately.
const ZrArg* findArg(const IZrFilter& filter, const std::string& name) {
    for (const ZrArg* arg : filter.declaredArgs())
        if (name == arg->name()) return arg;
    return nullptr;
}

// nameAlias is null for an argument without an alias, so it is tested before the comparison.
const ZrArg* argWithAlias(const IZrFilter& filter, const std::string& alias) {
    for (const ZrArg* arg : filter.declaredArgs())
        if (arg->info().nameAlias && alias == arg->info().nameAlias) return arg;
    return nullptr;
}

// The choice a text names, matched on name keys; nullptr when none does.
const ZrArgChoice* choiceNamed(const ZrArgRange& range, const std::string& text) {
    std::string key = zrNameKey(text);
    // An empty key would match any choice whose own name also reduces to an empty key.
    if (key.empty()) return nullptr;
    for (const ZrArgChoice& choice : range.choices())
        for (const std::string& name : choice.names)
            if (zrNameKey(name) == key) return &choice;
    return nullptr;
}

std::vector<std::string> choiceNames(const ZrArgRange& range) {
    std::vector<std::string> names;
    for (const ZrArgChoice& choice : range.choices())
        for (const std::string& name : choice.names) names.push_back(name);
    return names;
}

// Whether a name typed as the value of a --filter flag reaches the parser as that name: the
// flag splits at ',' and '=', and takes a number for a number except under the name alias.
bool typesAsName(const std::string& name, bool underAlias) {
    if (name.empty() || !isNameText(name) || trimmed(name) != name) return false;
    if (name.find_first_of(",=") != std::string::npos) return false;
    double number = 0;
    return underAlias || !parseNumber(name, number);
}

// "; did you mean "x" or "y"?" for a mistyped name of a choice; a name that cannot be typed
// where the user typed this one carries its number.
std::string didYouMeanChoice(const std::string& text, const ZrArg& arg, bool underAlias) {
    const ZrArgRange& range = arg.info().range;
    std::vector<std::string> near = zrNearestNames(text, choiceNames(range));
    if (near.empty()) return {};
    std::string list;
    for (size_t i = 0; i < near.size(); ++i) {
        if (i > 0) list += i + 1 == near.size() ? " or " : ", ";
        list += inQuotes(near[i]);
        if (!typesAsName(near[i], underAlias))
            list += zr::formatText(" (%s %d)", arg.name(), choiceNamed(range, near[i])->value);
    }
    return "; did you mean " + list + "?";
}

// Turns a text that names one of the argument's choices into its number.
std::string resolveName(const ZrArg& arg, const std::string& which, bool underAlias, ZrArgValue& value) {
    const std::string& text = std::get<std::string>(value);
    const ZrArgRange& range = arg.info().range;
    if (range.kind() != ZrArgRange::Kind::Choices || choiceNames(range).empty())
        return "value " + inQuotes(text) + " of " + which + " is not a number";
    const ZrArgChoice* choice = choiceNamed(range, text);
    if (!choice)
        return which + ": no value is named " + inQuotes(text) +
               didYouMeanChoice(text, arg, underAlias) + " (allowed: " + range.text() + ", or a name)";
    value = static_cast<double>(choice->value);
    return {};
}

// The text of a name given under the alias: a recipe may carry "1930" as the number 1930.
bool aliasText(const ZrArgValue& value, std::string& text) {
    if (const std::string* given = std::get_if<std::string>(&value)) {
        text = *given;
        return true;
    }
    double number = std::get<double>(value);
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 1e15) return false;
    text = zrNumberText(number);
    return true;
}

// When a number whose text names a choice was given as the number: the way to give the name.
std::string nameHint(const std::string& filter, const ZrArg& arg, double number) {
    if (!arg.info().nameAlias || arg.info().range.kind() != ZrArgRange::Kind::Choices) return {};
    std::string text;
    const ZrArgChoice* choice = aliasText(number, text) ? choiceNamed(arg.info().range, text) : nullptr;
    if (!choice) return {};
    return zr::formatText("; %s is the name of %d: write %s:%s=%s or %s:%s=%d", inQuotes(text).c_str(),
                          choice->value, filter.c_str(), arg.info().nameAlias, text.c_str(),
                          filter.c_str(), arg.name(), choice->value);
}

// The name that the number of an argument with a name alias is shown by (the first of its
// choice's names), with that alias; empty when the number has none.
std::string nameOfValue(const IZrFilter& filter, const std::string& argName, double value,
                        const char*& alias) {
    const ZrArg* arg = findArg(filter, argName);
    if (!arg || !arg->info().nameAlias || arg->info().range.kind() != ZrArgRange::Kind::Choices)
        return {};
    for (const ZrArgChoice& choice : arg->info().range.choices()) {
        if (choice.value != value || choice.names.empty()) continue;
        alias = arg->info().nameAlias;
        return choice.names.front();
    }
    return {};
}

// An argument given both by its number and by name under its alias, as written recipes carry
// them: the two must mean the same choice, which the number then stands for alone.
std::string foldNameGivenWithValue(ZrRecipeStep& step) {
    ZrFilterPtr filter = createFilter(step.filter);
    if (!filter) return {};
    for (const ZrArg* arg : filter->declaredArgs()) {
        const char* alias = arg->info().nameAlias;
        if (!alias || findArg(*filter, alias)) continue;
        auto named = step.args.find(alias);
        auto given = step.args.find(arg->name());
        if (named == step.args.end() || given == step.args.end()) continue;
        std::string which = "argument " + inQuotes(alias) + " of filter " + inQuotes(step.filter);
        std::string text;
        if (!aliasText(named->second, text)) return which + " must be a name";
        ZrArgValue byName = text;
        std::string problem = resolveName(*arg, which, true, byName);
        if (!problem.empty()) return problem;
        ZrArgValue byValue = given->second;
        if (std::holds_alternative<std::string>(byValue)) {
            problem = resolveName(*arg, "argument " + inQuotes(arg->name()) + " of filter " +
                                            inQuotes(step.filter), false, byValue);
            if (!problem.empty()) return problem;
        }
        const double nameValue = std::get<double>(byName);
        const double value = std::get<double>(byValue);
        if (nameValue != value)
            return zr::formatText("%s %s and %s %s of filter %s disagree: %s is %s; give one of them",
                                  inQuotes(arg->name()).c_str(), zrNumberText(value).c_str(),
                                  inQuotes(alias).c_str(), inQuotes(text).c_str(),
                                  inQuotes(step.filter).c_str(), inQuotes(text).c_str(),
                                  zrNumberText(nameValue).c_str());
        step.args.erase(named);
    }
    return {};
}

}  // namespace

std::string resolveRecipeStep(ZrRecipeStep& step) {
    ZrFilterPtr filter = createFilter(step.filter);
    if (!filter) return "unknown filter " + inQuotes(step.filter) + didYouMeanFilter(step.filter);

    // A "name" argument stands for the argument it names a choice of ("name" for "id").
    if (std::string problem = foldNameGivenWithValue(step); !problem.empty()) return problem;
    std::set<std::string> givenByName;
    for (auto it = step.args.begin(); it != step.args.end();) {
        const ZrArg* target = findArg(*filter, it->first) ? nullptr : argWithAlias(*filter, it->first);
        if (!target) {
            ++it;
            continue;
        }
        std::string text;
        if (!aliasText(it->second, text))
            return "argument " + inQuotes(it->first) + " of filter " + inQuotes(step.filter) +
                   " must be a name";
        it = step.args.erase(it);
        step.args.emplace(target->name(), text);
        givenByName.insert(target->name());
    }

    std::vector<std::string> argNames;
    for (const ZrArg* arg : filter->declaredArgs()) argNames.push_back(arg->name());
    for (auto& [name, value] : step.args) {
        const ZrArg* declared = findArg(*filter, name);
        std::string which = "argument " + inQuotes(name) + " of filter " + inQuotes(step.filter);
        if (!declared)
            return "unknown " + which + didYouMean(name, argNames) + " (" + argumentList(*filter) + ")";
        if (std::holds_alternative<std::string>(value)) {
            std::string problem = resolveName(*declared, which, givenByName.count(name) > 0, value);
            if (!problem.empty()) return problem;
        }
        double number = std::get<double>(value);
        if (declared->type() == ZrArgType::Int && std::isfinite(number) &&
            number != std::trunc(number))
            return which + " must be a whole number; allowed: " + declared->info().range.text();
        std::string problem = declared->problemWith(number);
        if (!problem.empty()) return which + ": " + problem + nameHint(step.filter, *declared, number);
    }
    std::string refusal = filter->readArgs(ZrFilterArgsDict(step.args));
    if (!refusal.empty())
        return "filter " + inQuotes(step.filter) + " refuses these arguments: " + refusal;
    return {};
}

std::string filterFlagText(const ZrRecipeStep& step) {
    ZrFilterPtr filter = createFilter(step.filter);
    std::string text = step.filter;
    char separator = ':';
    for (const auto& [name, value] : step.args) {
        std::string argument;
        if (const double* number = std::get_if<double>(&value)) {
            const char* alias = nullptr;
            std::string valueName = filter ? nameOfValue(*filter, name, *number, alias) : "";
            argument = !valueName.empty() && typesAsName(valueName, true) && !step.args.count(alias)
                           ? std::string(alias) + "=" + valueName
                           : name + "=" + zrNumberText(*number);
        } else {
            argument = name + "=" + std::get<std::string>(value);
        }
        text += separator + argument;
        separator = ',';
    }
    return text;
}

// Works on a copy, so the caller's step keeps its aliases and choice names.
std::string checkRecipeStep(const ZrRecipeStep& step) {
    ZrRecipeStep copy = step;
    return resolveRecipeStep(copy);
}

// Stops at the first problem and names the step by its index from 0: a bad second step gives
// "filters[1]: ...". The steps before it stay resolved and the later ones are untouched.
std::string resolveRecipeSteps(std::vector<ZrRecipeStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        std::string problem = resolveRecipeStep(steps[i]);
        if (!problem.empty()) return "filters[" + std::to_string(i) + "]: " + problem;
    }
    return {};
}

// The copy keeps the caller's steps as they were, whether the check passes or fails.
std::string checkRecipeSteps(const std::vector<ZrRecipeStep>& steps) {
    std::vector<ZrRecipeStep> copy = steps;
    return resolveRecipeSteps(copy);
}
