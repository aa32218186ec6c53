// Points, sizes and rectangles in the window system's coordinates: points
// (not pixels), origin at the bottom left of the main screen, y growing upward.
// Text layout inside a text container is the one flipped space (y downward).
#pragma once

#include <string>

namespace k3platform {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() &&
               o.minY() < maxY();
    }
    bool operator==(const Rect&) const = default;
};

// A range of a text, counted in bytes of its UTF-8 form.
struct Range {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool contains(size_t index) const { return index >= location && index < location + length; }
    bool operator==(const Range&) const = default;
};

inline constexpr size_t kNotFound = static_cast<size_t>(-1);

inline Rect makeRect(double x, double y, double w, double h) { return Rect{{x, y}, {w, h}}; }
inline Rect insetRect(const Rect& r, double dx, double dy) {
    return makeRect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

// "{x, y, w, h}" with the shortest exact-enough numbers, for dumps and test messages.
std::string toString(const Rect& r);
std::string toString(const Point& p);
std::string toString(const Size& s);
std::string formatNumber(double v);

} // namespace k3platform
