/*
 * Holds the process-wide source pointer; without one, current() falls back to a desktop source
 * built on first use.
 */
#include "app/base/OrientationSource.h"

namespace {

OrientationSource* gInstalled = nullptr;

}  // namespace

OrientationSource& OrientationSource::current() {
    static DesktopOrientationSource desktop;
    return gInstalled ? *gInstalled : desktop;
}

void OrientationSource::install(OrientationSource* source) { gInstalled = source; }
