#include "app/edit/EditHistory.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "app/fui/FuiArgDecls.h"
#include "app/fui/FuiCatalog.h"

void EditHistory::follow(const std::vector<ZrRecipeStep>& stack) {
    size_t same = 0;
    while (same < stack.size() && same < mSteps.size() && stack[same] == mSteps[same]) ++same;
    if (same < stack.size()) {
        mSteps.resize(same);
        mSteps.insert(mSteps.end(), stack.begin() + static_cast<std::ptrdiff_t>(same), stack.end());
    }
    mPosition = stack.size();
}

namespace {

double number(const ZrRecipeStep& step, const std::string& name, double fallback = 0) {
    auto found = step.args.find(name);
    if (found == step.args.end()) return fallback;
    const double* value = std::get_if<double>(&found->second);
    return value ? *value : fallback;
}

QString percent(double position) { return QStringLiteral("%1 %").arg(std::lround(position * 100)); }

// The width over the height of what the steps before index put out.
double aspectBefore(const std::vector<ZrRecipeStep>& steps, size_t index, double aspect) {
    for (size_t i = 0; i < index && aspect > 0; ++i) {
        const ZrRecipeStep& step = steps[i];
        if (step.filter == "quickRot" && std::lround(number(step, "rot")) % 180 != 0) aspect = 1 / aspect;
        if (step.filter == "crop" && number(step, "h") > 0) aspect *= number(step, "w") / number(step, "h");
    }
    return aspect;
}

// The crop preset whose ratio the rectangle has, else the free one.
QString cropName(const FuiControlInfo& presets, double ratio, double imageAspect) {
    const FuiControlItemInfo* free = presets.items.empty() ? nullptr : &presets.items.front();
    for (const FuiControlItemInfo& preset : presets.items) {
        QStringList sides = preset.title.split(':');
        double presetRatio = 0;
        if (sides.size() == 2 && sides[1].toDouble() > 0) presetRatio = sides[0].toDouble() / sides[1].toDouble();
        if (presetRatio > 0 && std::abs(ratio / presetRatio - 1) < 0.01) return preset.title;
    }
    // The presets' order: free, then the original's own ratio.
    if (presets.items.size() > 1 && imageAspect > 0 && std::abs(ratio / imageAspect - 1) < 0.01)
        return presets.items[1].title;
    return free ? free->title : QString();
}

}  // namespace

QString stepLabel(const std::vector<ZrRecipeStep>& steps, size_t index, double imageAspect) {
    const ZrRecipeStep& step = steps.at(index);
    FuiToolEntry entry = fuiCatalogEntry(step.filter);
    if (entry.filterName.empty()) return QString::fromStdString(step.filter);
    QString title = entry.title;
    if (!entry.choiceArg.empty()) {
        int id = static_cast<int>(std::lround(number(step, entry.choiceArg)));
        for (const FuiControlInfo& control : entry.controls)
            if (control.choice == id)
                return QStringLiteral("%1: %2 %3").arg(title, control.title, percent(number(step, "val")));
        return title;
    }
    if (step.filter == "crop") {
        double h = number(step, "h");
        double aspect = aspectBefore(steps, index, imageAspect);
        if (h <= 0 || aspect <= 0 || entry.controls.empty()) return title;
        return title + ' ' + cropName(entry.controls.front(), aspect * number(step, "w") / h, aspect);
    }
    if (entry.controls.size() == 1 && entry.controls.front().type == FuiControlType::radio) {
        const FuiControlInfo& control = entry.controls.front();
        for (const FuiControlItemInfo& option : control.items)
            if (option.value == number(step, control.arg)) return title + ' ' + option.title;
        return title;
    }
    if (entry.menuType == FuiMenuType::none && entry.controls.size() == 1) {
        const FuiControlInfo& control = entry.controls.front();
        // A slider whose value is an angle names its degrees, else its position.
        if (control.scale.atLeft != 0 || control.scale.atRight != 1)
            return title + ' ' + QString::asprintf("%+.1f°", number(step, control.arg));
        return title + ' ' + percent(number(step, control.arg));
    }
    // A menu of sliders names the ones moved from the filter's defaults.
    QStringList moved;
    std::vector<FuiArgDecl> declared = fuiToolArgs(entry);
    for (const FuiControlInfo& control : entry.controls) {
        auto declaration = std::find_if(declared.begin(), declared.end(),
                                        [&](const FuiArgDecl& arg) { return arg.name == control.arg; });
        if (declaration != declared.end() && std::abs(number(step, control.arg, declaration->defaultValue) -
                                                      declaration->defaultValue) > 1e-6)
            moved << control.title;
    }
    return moved.isEmpty() ? title : QStringLiteral("%1: %2").arg(title, moved.join(QStringLiteral(", ")));
}
