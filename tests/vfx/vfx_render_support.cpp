// The geometry tests' fixture of a geometry service over the null graphics
// back end, built into this binary as well.
#include "geometry/render_test_support.cpp"
