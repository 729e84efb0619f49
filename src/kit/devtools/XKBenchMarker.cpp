/*
 * Hands out one shared marker, created on first use.
 */
#include "kit/devtools/XKBenchMarker.h"

XKBenchMarker& XKBenchMarker::sharedInstance() {
    static XKBenchMarker marker;
    return marker;
}
