// zptool cubic / quadratic: the polynomial root solvers of the spline code.
#include "zptool.h"

#include "kernel/math/zp_spline.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
bool ParseCoefficient(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(begin, &end);
    if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool ParseCoefficients(const ZpToolArgs& args, double* out)
{
    for (size_t i = 0; i < args.size(); ++i)
        if (!ParseCoefficient(args[i], out[i]))
        {
            ToolFail("'%s' is not a finite number", args[i].c_str());
            return false;
        }
    return true;
}

// The count, then that many roots, one line, single blanks.
void PrintRoots(int count, const double* roots)
{
    std::printf("%d", count);
    for (int i = 0; i < count; ++i)
        std::printf(" %g", roots[i]);
    std::printf("\n");
}

int RunCubic(const ZpToolArgs& args)
{
    double c[4];
    if (args.size() != 4)
        return ToolUsage("cubic");
    if (!ParseCoefficients(args, c))
        return 1;
    double roots[3];
    int count = SolveCubic(c[0], c[1], c[2], c[3], roots[0], roots[1], roots[2]);
    PrintRoots(count, roots);
    return 0;
}

int RunQuadratic(const ZpToolArgs& args)
{
    double c[3];
    if (args.size() != 3)
        return ToolUsage("quadratic");
    if (!ParseCoefficients(args, c))
        return 1;
    double roots[2];
    int count = SolveQuadratic(c[0], c[1], c[2], roots[0], roots[1]);
    PrintRoots(count, roots);
    return 0;
}
} // namespace

namespace {
const ZpToolVerb kCubicVerbs[] = {
    {"", "A B C D", "the real roots of A x^3 + B x^2 + C x + D = 0", RunCubic},
};
const ZpToolVerb kQuadraticVerbs[] = {
    {"", "A B C", "the real roots of A x^2 + 2 B x + C = 0", RunQuadratic, "B is the halved middle coefficient"},
};
} // namespace

ZPTOOL_GROUP("cubic", "the engine's cubic equation solver", kCubicVerbs, nullptr);
ZPTOOL_GROUP("quadratic", "the engine's quadratic equation solver", kQuadraticVerbs, nullptr);
