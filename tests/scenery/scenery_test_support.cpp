// The scenery tests run on the geometry tests' null-device service and its
// recording graphics: the same support code, built into this binary too.
#include "geometry/render_test_support.cpp"
