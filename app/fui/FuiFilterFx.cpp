#include "app/fui/FuiFilterFx.h"

#include "app/fui/FuiImage.h"
#include "engine/filters/ZrChoices.h"

// The engine's menu table, which the command line's names read too.
const std::vector<FuiNamedId> FuiFilterFx::FILTERS = [] {
    // Runs during static initialisation, so effectMenu() has to work before main starts.
    std::vector<FuiNamedId> filters;
    for (const ZrMenuEntry& entry : effectMenu()) filters.push_back({entry.id, entry.name});
    return filters;
}();

QImage FuiFilterFx::thumbForItem(int position) {
    QImage picture = fuiPicture("thumb_" + QString::number(control(position).choice));
    return picture.isNull() ? fuiPicture("thumb_placeholder") : picture;
}
