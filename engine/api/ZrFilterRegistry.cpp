/*
 * Maps each filter name to a function that makes a filter of the matching type, and looks names up
 * in that map. createFilter finds the name and calls its factory, so two calls with one name give
 * two separate objects. A filter type can be made by name only once it has an entry in this table.
 */
#include "engine/api/ZrFilterRegistry.h"

#include <memory>

#include "engine/filters/ZrBlurFilters.h"
#include "engine/filters/ZrEffects.h"
#include "engine/filters/ZrGeometryFilters.h"
#include "engine/filters/ZrLooks.h"
#include "engine/filters/ZrToneFilters.h"

namespace {

// Filter must be default-constructible, and its unique_ptr must convert to ZrFilterPtr.
template <class Filter>
ZrFilterFactory factory() {
    return [] { return std::make_unique<Filter>(); };
}

}  // namespace

const ZrFilterRegistry& filterRegistry() {
    // A function-local static: built once, thread-safely, on first use.
    static const ZrFilterRegistry registry = {
        {"null", factory<ZrFilterNull>()},
        {"test", factory<ZrFilterTest>()},
        {"inv", factory<ZrFilterInv>()},
        {"alpha", factory<ZrFilterAlpha>()},
        {"beta", factory<ZrFilterBeta>()},
        {"alphaBeta", factory<ZrFilterAlphaBeta>()},
        {"adjust", factory<ZrFilterAdjust>()},
        {"colorTemp", factory<ZrFilterColorTemp>()},
        {"gblur", factory<ZrFilterGblur>()},
        {"hdr", factory<ZrFilterHdr>()},
        {"usm", factory<ZrFilterUsm>()},
        {"toon", factory<ZrFilterToon>()},
        {"barrel", factory<ZrFilterBarrel>()},
        {"balance", factory<ZrFilterBalance>()},
        {"vignette", factory<ZrFilterVignette>()},
        {"fisheye", factory<ZrFilterFisheye>()},
        {"flip", factory<ZrFilterFlip>()},
        {"quickRot", factory<ZrFilterQuickRot>()},
        {"freeRot", factory<ZrFilterFreeRot>()},
        {"tiltShift", factory<ZrFilterTiltShift>()},
        {"crop", factory<ZrFilterCrop>()},
        {"fx", factory<ZrFilterFx>()},
        {"lut", factory<ZrFilterLut>()},
        {"mirror", factory<ZrFilterMirror>()},
    };
    return registry;
}

ZrFilterPtr createFilter(const std::string& name) {
    auto found = filterRegistry().find(name);
    // An unknown name is an ordinary result here, not an error, so callers test for nullptr before
    // they use the filter.
    if (found == filterRegistry().end()) return nullptr;
    return found->second();
}
