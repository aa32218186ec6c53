/*
 * Turns geometry values into short text through one number format, so 2.0 prints as 2.
 */
#include "platform/Geometry.h"

#include <cstdio>

namespace k3platform {

// %g keeps six significant digits: 1234567 becomes 1.23457e+06, and values that differ beyond that
// print alike.
std::string formatNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string toString(const Rect& r) {
    return "{" + formatNumber(r.origin.x) + ", " + formatNumber(r.origin.y) + ", " + formatNumber(r.size.width) +
           ", " + formatNumber(r.size.height) + "}";
}

std::string toString(const Point& p) { return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}"; }

std::string toString(const Size& s) { return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}"; }

} // namespace k3platform
