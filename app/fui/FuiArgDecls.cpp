#include "app/fui/FuiArgDecls.h"

#include <algorithm>
#include <charconv>

#include "app/base/ErrorLog.h"
#include "engine/api/ZrFilterRegistry.h"

namespace {

// A 32-bit default as its declaration writes it: 0.2f reads 0.2, not 0.20000000298.
double asWritten(const ZrArg& arg) {
    if (arg.type() != ZrArgType::Float) return arg.defaultValue();
    char text[32];
    auto [end, status] = std::to_chars(text, text + sizeof text, static_cast<float>(arg.defaultValue()));
    double value = arg.defaultValue();
    if (status == std::errc()) std::from_chars(text, end, value);
    return value;
}

std::optional<FuiArgDecl> declared(const IZrFilter& filter, const std::string& name) {
    for (const ZrArg* arg : filter.declaredArgs())
        if (name == arg->name())
            return FuiArgDecl{name, asWritten(*arg), arg->info().range, arg->info().neutral, arg->info().unit};
    return std::nullopt;
}

void addOnce(std::vector<std::string>& names, const std::string& name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::vector<std::string> editedNames(const FuiToolEntry& entry) {
    std::vector<std::string> names;
    for (const FuiControlInfo& control : entry.controls) {
        addOnce(names, control.arg);
        for (const FuiControlItemInfo& item : control.items) addOnce(names, item.arg);
    }
    return names;
}

}  // namespace

std::optional<FuiArgDecl> fuiArgDecl(const std::string& filter, const std::string& arg) {
    ZrFilterPtr made = createFilter(filter);
    if (!made) return std::nullopt;
    return declared(*made, arg);
}

std::vector<std::string> fuiArgNames(const FuiToolEntry& entry) {
    std::vector<std::string> names = editedNames(entry);
    addOnce(names, entry.choiceArg);
    return names;
}

std::vector<FuiArgDecl> fuiToolArgs(const FuiToolEntry& entry) {
    std::vector<FuiArgDecl> args;
    std::vector<std::string> names = editedNames(entry);
    ZrFilterPtr filter = createFilter(entry.filterName);
    for (const std::string& name : names) {
        std::optional<FuiArgDecl> arg = filter ? declared(*filter, name) : std::nullopt;
        if (arg)
            args.push_back(*arg);
        else
            errorLog(__FILE__, "Filter \"" + entry.filterName + "\" declares no argument \"" + name + "\"");
    }
    return args;
}
