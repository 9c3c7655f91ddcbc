// Paints the intro's six pictures from shapes, gradients, a small bitmap font and seeded noise,
// and stores them as 24-bit BMP files. Only portable arithmetic is used, so the bytes are the same
// on every machine.
#include "tools/gen_bitmaps/intro_bitmaps.h"

#include <cstdio>

#include "tools/gen_song/portable_math.h"

namespace duskwind {

namespace {

// Turns a bitmap number into a finished BMP file in three stages. paintIntroBitmap picks a
// painter, which fills three planes of doubles; bmpFileBytes clamps and rounds them to bytes
// behind a header; writeIntroBitmaps stores the result and stops at the first file that fails. The
// painters of 600 to 604 start from black and add layers of light, so their values may pass 1
// until they are stored. The painter of 605 instead works out one final colour per pixel and
// overwrites. The two noise-using painters restart from their own seeds, so the pictures do not
// depend on the order in which they are painted.
struct Colour {
    double red;
    double green;
    double blue;
};

// The planes are row-major, with pixel (x, y) at y * width + x, and start at zero because the
// additive painters build on black.
Picture blankPicture(int width, int height) {
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return Picture{width, height, std::vector<double>(count, 0.0), std::vector<double>(count, 0.0),
                   std::vector<double>(count, 0.0)};
}

// Points outside the picture are dropped. Sums are not limited here: overlapping layers may exceed
// 1 and are cut only in toByte, which is what burns bright centres out towards white.
void addLight(Picture* picture, int x, int y, Colour colour, double amount) {
    if (x < 0 || y < 0 || x >= picture->width || y >= picture->height) return;
    std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->width) + static_cast<std::size_t>(x);
    picture->red[at] += colour.red * amount;
    picture->green[at] += colour.green * amount;
    picture->blue[at] += colour.blue * amount;
}

// Replaces whatever was there and, unlike addLight, does no bounds check, so x and y must already
// lie inside the picture.
void setColour(Picture* picture, int x, int y, Colour colour) {
    std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->width) + static_cast<std::size_t>(x);
    picture->red[at] = colour.red;
    picture->green[at] = colour.green;
    picture->blue[at] = colour.blue;
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate past them, so
// callers wrap doubtful weights in clamp01.
Colour mix(Colour a, Colour b, double t) {
    return Colour{a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Rises from 0 at edge0 to 1 at edge1 with zero slope at both ends, so fades show no visible kink.
// The edges must differ, since their difference is the divisor. With edges 60 and 150, x = 105
// gives t = 0.5 and a result of 0.5.
double smoothStep(double edge0, double edge1, double x) {
    double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// The cast cuts towards zero, which is one too high for negative fractions: -1.5 becomes -1, is
// found greater than v, and is lowered to -2. Painters call it with v + 0.5 to get the nearest
// whole number.
double floorOf(double v) {
    double whole = static_cast<double>(static_cast<std::int64_t>(v));
    return whole > v ? whole - 1.0 : whole;
}

double absOf(double v) { return v < 0 ? -v : v; }

// A bright line of the given half-width around distance 0, with a soft halo.
double glowLine(double distance, double width, double halo) {
    double d = absOf(distance);
    // The core is a bell curve that has dropped to 1/e at one width from the line; the slower
    // exponential carries the halo further out. On the line itself the two add up to 1.35.
    double core = portableExp(-(d / width) * (d / width));
    return core + 0.35 * portableExp(-d / halo);
}

// Fades a square picture to black towards its edges, so an added square shows no border.
double edgeWindow(double x, double y, double size) {
    // dx and dy run from 0 at the centre to 1 at the border. The window stays at 1 up to 78
    // percent of that way, about 100 pixels for a 256 square, and then falls smoothly to 0.
    double half = size / 2.0;
    double dx = absOf(x - half) / half;
    double dy = absOf(y - half) / half;
    return (1.0 - smoothStep(0.78, 1.0, dx)) * (1.0 - smoothStep(0.78, 1.0, dy));
}

// Blurs one channel with three passes of a separable box, close to a Gaussian of that radius.
std::vector<double> blurred(const std::vector<double>& source, int width, int height, int radius) {
    // a holds the input and output of a pass and b the half-done result: rows are averaged from a
    // into b, then columns from b back into a. Neither direction reads values it has already
    // overwritten.
    std::vector<double> a = source;
    std::vector<double> b(a.size(), 0.0);
    // The divisor stays at the full box width even where the box hangs over the border, so outside
    // pixels count as black and the blur darkens there. Radius 7 averages over 15 samples, radius
    // 2 over 5.
    double scale = 1.0 / static_cast<double>(2 * radius + 1);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double sum = 0.0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = x + k;
                    if (xx >= 0 && xx < width) sum += a[static_cast<std::size_t>(y * width + xx)];
                }
                b[static_cast<std::size_t>(y * width + x)] = sum * scale;
            }
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double sum = 0.0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = y + k;
                    if (yy >= 0 && yy < height) sum += b[static_cast<std::size_t>(yy * width + x)];
                }
                a[static_cast<std::size_t>(y * width + x)] = sum * scale;
            }
        }
    }
    return a;
}

// The generator's own 5 x 7 font: each row is five bits, the highest bit the leftmost pixel.
struct Glyph {
    char character;
    std::uint8_t rows[7];
};

// Holds just the characters the title uses, plus a space, and upper and lower case are separate
// entries. New text may need new glyphs here, because stampText leaves a gap for a character it
// cannot find.
constexpr Glyph fontGlyphs[] = {
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x13, 0x0D}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}},
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

// The pointer refers to the constant table, so it stays valid and must not be freed. A missing
// character gives nullptr, which the caller has to check.
const Glyph* findGlyph(char character) {
    for (const Glyph& glyph : fontGlyphs) {
        if (glyph.character == character) return &glyph;
    }
    return nullptr;
}

// Sets the mask to 1 under the text, each font pixel a `scale`-sized block with its corners
// trimmed; the text is centred on (centreX, top).
void stampText(std::vector<double>* mask, int width, const char* text, int centreX, int top, int scale) {
    int length = 0;
    while (text[length] != 0) ++length;
    // A character takes six columns, five for the glyph and one for the gap, and the last gap is
    // not counted. Eight characters at scale 5 are (48 - 1) * 5 = 235 pixels wide and, centred on
    // 128, start at x = 11.
    int textWidth = (length * 6 - 1) * scale;
    int left = centreX - textWidth / 2;
    for (int c = 0; c < length; ++c) {
        const Glyph* glyph = findGlyph(text[c]);
        // The position comes from c, so a skipped character still keeps its six columns and the
        // rest of the text does not shift.
        if (!glyph) continue;
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                // Column 0 reads bit 4 and column 4 reads bit 0, so a row value of 0x10 lights
                // only the leftmost pixel.
                if (((glyph->rows[row] >> (4 - column)) & 1) == 0) continue;
                int x0 = left + (c * 6 + column) * scale;
                int y0 = top + row * scale;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        bool corner = (dx == 0 || dx == scale - 1) && (dy == 0 || dy == scale - 1);
                        // At scale 1 or 2 every pixel of a block is a corner, so trimming there
                        // would erase the text altogether.
                        if (corner && scale > 2) continue;
                        int x = x0 + dx;
                        int y = y0 + dy;
                        // Without the x test, a pixel past the side would land in the neighbouring
                        // row of the flat mask. The bottom needs no height, as the size test below
                        // catches it.
                        if (x < 0 || x >= width || y < 0) continue;
                        std::size_t at = static_cast<std::size_t>(y * width + x);
                        if (at < mask->size()) (*mask)[at] = 1.0;
                    }
                }
            }
        }
    }
}

// 600, the tumbling cube's front and back: a cyan emblem of rings and spokes inside a frame.
Picture paintEmblem() {
    const int size = 256;
    Picture picture = blankPicture(size, size);
    const Colour cyan{0.25, 0.85, 1.0};
    const Colour white{0.9, 1.0, 1.0};
    const Colour teal{0.05, 0.55, 0.6};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Measuring from pixel centres puts the middle between pixels 127 and 128, so the
            // figure is symmetric and r is never exactly 0.
            double px = x + 0.5 - size / 2.0;
            double py = y + 0.5 - size / 2.0;
            double r = portableSqrt(px * px + py * py);
            double angle = portableAtan2(py, px);
            // The larger of the two offsets is constant along a square, so this is the distance to
            // a square frame 118 pixels from the centre, 10 inside the border.
            double frameDistance = (absOf(px) > absOf(py) ? absOf(px) : absOf(py)) - 118.0;
            double light = 0.9 * glowLine(frameDistance, 2.0, 6.0);
            light += 0.8 * glowLine(r - 100.0, 1.6, 5.0) + 0.6 * glowLine(r - 70.0, 1.2, 4.0);
            light += 0.9 * glowLine(r - 42.0, 2.2, 6.0);
            // Scales the angle so that one unit is 45 degrees, giving eight spokes. The offset
            // from the nearest whole unit, times r * pi / 4, is an arc length in pixels, which
            // keeps spokes equally thick along their length. At 50 degrees and r = 70 the offset
            // is 0.11 and the distance about 6 pixels.
            double spokeAngle = angle * 4.0 / portablePi;
            double spokeDistance = (spokeAngle - floorOf(spokeAngle + 0.5)) * r * portablePi / 4.0;
            // The sine is 0 at radius 42 and at 100, so a spoke swells in the middle and fades out
            // where it meets the two rings.
            if (r > 42.0 && r < 100.0) light += 0.7 * glowLine(spokeDistance, 1.3, 3.0) * portableSin((r - 42.0) / 58.0 * portablePi);
            // The cosine peaks 32 times round the circle. Only the part above 0.6 is kept and
            // stretched to 0..1, leaving short separate ticks.
            double ticks = portableCos(angle * 32.0);
            if (r > 104.0 && r < 114.0 && ticks > 0.6) light += 0.5 * (ticks - 0.6) / 0.4;
            addLight(&picture, x, y, cyan, light);
            addLight(&picture, x, y, white, 1.3 * portableExp(-r / 10.0));
            addLight(&picture, x, y, teal, 0.35 * portableExp(-r / 45.0));
        }
    }
    return picture;
}

// 601, the cube's top and bottom: glowing contour lines of an interference pattern, magenta to
// amber, inside an amber frame.
Picture paintContours() {
    const int size = 256;
    Picture picture = blankPicture(size, size);
    const Colour magenta{1.0, 0.2, 0.75};
    const Colour amber{1.0, 0.6, 0.15};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double fx = x + 0.5;
            double fy = y + 0.5;
            double cx = fx - 128.0;
            double cy = fy - 128.0;
            double r = portableSqrt(cx * cx + cy * cy);
            // Four sines are added, so v stays within -4..4.
            double v = portableSin(fx * 0.045) + portableSin(fy * 0.061 + 1.3) + portableSin((fx + fy) * 0.033) +
                       portableSin(r * 0.07);
            // Contours lie where level is whole, that is at steps of 0.8 in v; distance is
            // converted back to units of v. For v = 0.85 level is 1.0625, distance 0.05 and the
            // line strength about 0.37. As this is not a pixel distance, lines grow broad where
            // the pattern is flat and thin where it is steep.
            double level = v * 1.25;
            double distance = (level - floorOf(level + 0.5)) / 1.25;
            double slope = 0.1;
            double line = portableExp(-(distance / slope) * (distance / slope) * 4.0);
            // The stretch by 1.4 makes the pure end colours reachable before v meets its limits: v
            // = 0 gives an even mix, while v beyond about 2.86 either way is clamped to one
            // colour.
            Colour tint = mix(magenta, amber, clamp01((v + 4.0) / 8.0 * 1.4 - 0.2));
            double vignette = 0.45 + 0.55 * (1.0 - smoothStep(60.0, 150.0, r));
            addLight(&picture, x, y, tint, line * vignette * 0.9);
            double frameDistance = (absOf(cx) > absOf(cy) ? absOf(cx) : absOf(cy)) - 120.0;
            addLight(&picture, x, y, amber, 0.85 * glowLine(frameDistance, 1.8, 5.0));
        }
    }
    return picture;
}

// 602, the always-present floating square: the intro's name in the generator's font, gold with a
// warm halo, a streak of wind behind it.
Picture paintTitle() {
    const int size = 256;
    Picture picture = blankPicture(size, size);
    // Both lines of text share one mask, so the blurs and the colouring below treat them alike.
    std::vector<double> mask(static_cast<std::size_t>(size * size), 0.0);
    stampText(&mask, size, "dUSKWiND", size / 2, 96, 5);
    stampText(&mask, size, "[.iNTRo]", size / 2, 146, 3);
    // Three passes spread the light by three radii: up to 21 pixels for the wide halo and 6 for
    // the near glow.
    std::vector<double> wide = blurred(mask, size, size, 7);
    std::vector<double> near = blurred(mask, size, size, 2);
    const Colour gold{1.0, 0.82, 0.4};
    const Colour ember{1.0, 0.35, 0.1};
    const Colour violet{0.55, 0.3, 1.0};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::size_t at = static_cast<std::size_t>(y * size + x);
            // Only the wide halo needs the window. The name starts 11 pixels from the side, so a
            // spread of 21 would be cut off at the border, whereas the near glow ends before it.
            double window = edgeWindow(x + 0.5, y + 0.5, size);
            // The streak sways between rows 130 and 142, roughly the gap between the two lines of
            // text, and along brings it to 0 at the left and right sides.
            double streakY = 136.0 + 6.0 * portableSin(x * 0.045);
            double dy = (y + 0.5 - streakY) / 3.0;
            double along = portableSin((x + 0.5) / size * portablePi);
            addLight(&picture, x, y, violet, 0.55 * portableExp(-dy * dy) * along * along);
            addLight(&picture, x, y, ember, 1.4 * wide[at] * window);
            addLight(&picture, x, y, gold, 0.9 * near[at] + 0.35 * mask[at]);
        }
    }
    return picture;
}

// 603, a floating square: a blue-white flare with four long and four short rays and a faint ring.
Picture paintFlare() {
    const int size = 256;
    Picture picture = blankPicture(size, size);
    const Colour core{0.85, 0.92, 1.0};
    const Colour blue{0.3, 0.5, 1.0};
    const Colour rose{1.0, 0.4, 0.7};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double px = x + 0.5 - 128.0;
            double py = y + 0.5 - 128.0;
            double r = portableSqrt(px * px + py * py);
            // The long rays still have visible light at the border, so this fades them out by
            // radius 126, just inside the half-size of 128.
            double window = 1.0 - smoothStep(80.0, 126.0, r);
            double rays = portableExp(-absOf(py) / 1.6) * portableExp(-absOf(px) / 45.0) +
                          portableExp(-absOf(px) / 1.6) * portableExp(-absOf(py) / 45.0);
            // u and v are the offsets turned by 45 degrees, 0.7071 being 1 / sqrt(2), so the same
            // ray formula draws the diagonals. Their light decays over 18 pixels instead of 45 and
            // is negligible at the border, hence no window.
            double u = (px + py) * 0.70710678;
            double v = (px - py) * 0.70710678;
            double diagonal = portableExp(-absOf(u) / 1.2) * portableExp(-absOf(v) / 18.0) +
                              portableExp(-absOf(v) / 1.2) * portableExp(-absOf(u) / 18.0);
            addLight(&picture, x, y, core, 1.6 * portableExp(-r / 7.0) + 0.8 * rays * window);
            addLight(&picture, x, y, blue, 0.5 * portableExp(-r / 30.0) * window + 0.5 * diagonal);
            addLight(&picture, x, y, rose, 0.25 * portableExp(-((r - 78.0) / 5.0) * ((r - 78.0) / 5.0)));
        }
    }
    return picture;
}

// 604, a floating square: a three-armed swirl of wind, violet to pink, dusted with sparks.
Picture paintSwirl() {
    const int size = 256;
    Picture picture = blankPicture(size, size);
    const Colour violet{0.5, 0.25, 1.0};
    const Colour pink{1.0, 0.35, 0.65};
    const Colour spark{1.0, 0.9, 1.0};
    // The seed and the order of draws fix where the sparks fall; changing either moves them.
    NoiseState noise{0x5EED604u};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double px = x + 0.5 - 128.0;
            double py = y + 0.5 - 128.0;
            double r = portableSqrt(px * px + py * py);
            double angle = portableAtan2(py, px);
            // The factor of angle must be a whole number, or a seam would appear where the angle
            // jumps from pi to -pi. The r term twists the arms, and the fourth power below narrows
            // them: 0.5 drops to about 0.06.
            double arms = 0.5 + 0.5 * portableCos(3.0 * angle + r * 0.075);
            arms = arms * arms * arms * arms;
            double envelope = smoothStep(6.0, 30.0, r) * (1.0 - smoothStep(70.0, 118.0, r));
            Colour tint = mix(pink, violet, clamp01(r / 110.0));
            addLight(&picture, x, y, tint, 1.1 * arms * envelope + 0.12 * envelope);
            addLight(&picture, x, y, pink, 0.9 * portableExp(-r / 9.0));
            // Drawn for every pixel, even where no spark is allowed, so changing the radius limit
            // does not shift the remaining sparks.
            std::uint32_t dice = nextNoise(&noise);
            // Nine zero bits come up about once in 512 pixels, giving some 80 sparks in the disc.
            // Brightness uses the next eight bits, so it does not depend on the ones just tested,
            // and lies in 0.5..1.
            if ((dice & 0x1FFu) == 0 && r < 115.0) {
                double brightness = 0.5 + static_cast<double>((dice >> 9) & 0xFF) / 255.0 * 0.5;
                addLight(&picture, x, y, spark, brightness * (1.0 - smoothStep(90.0, 115.0, r)));
            }
        }
    }
    return picture;
}

// 605, the background: a dusk sky over a dark grid plain, a striped setting sun behind hills,
// streaks of wind and the first stars; framed in white, so that its corners (which the untextured
// objects sample) stay white.
Picture paintDusk() {
    const int size = 512;
    const double horizon = 330.0;
    Picture picture = blankPicture(size, size);
    const Colour night{0.03, 0.02, 0.12};
    const Colour plum{0.26, 0.07, 0.34};
    const Colour glow{0.88, 0.36, 0.28};
    const Colour sunTop{1.0, 0.88, 0.42};
    const Colour sunBottom{1.0, 0.3, 0.52};
    const Colour hill{0.07, 0.025, 0.11};
    const Colour ground{0.025, 0.01, 0.06};
    const Colour grid{0.95, 0.25, 0.8};
    const Colour wind{0.75, 0.55, 1.0};
    const Colour star{0.95, 0.95, 1.0};
    NoiseState noise{0xD05C605u};
    const double sunX = 256.0;
    // The sun's centre is 10 rows above the horizon, so its lower part is cut off by the plain.
    const double sunY = horizon - 10.0;
    const double sunRadius = 92.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double fx = x + 0.5;
            double fy = y + 0.5;
            // One draw per pixel, on the ground as well, keeps the star positions independent of
            // which branch a pixel takes.
            std::uint32_t dice = nextNoise(&noise);
            Colour colour;
            double ridge = horizon - 18.0 - 14.0 * portableSin(fx * 0.013 + 0.7) - 9.0 * portableSin(fx * 0.031 + 2.1) -
                           4.0 * portableSin(fx * 0.087);
            if (fy < horizon) {
                double t = fy / horizon;
                // Both gradients equal plum at t = 0.55, so the sky has no step where they meet.
                colour = t < 0.55 ? mix(night, plum, smoothStep(0.0, 0.55, t)) : mix(plum, glow, smoothStep(0.55, 1.0, t));
                double sx = fx - sunX;
                double sy = fy - sunY;
                double sr = portableSqrt(sx * sx + sy * sy);
                if (sr < sunRadius) {
                    // band is 0 at the top of the sun and would be 1 at its bottom, but the
                    // horizon cuts it at about 0.55, so the visible disc never turns fully into
                    // sunBottom.
                    double band = (fy - (sunY - sunRadius)) / (2.0 * sunRadius);
                    double gapStart = sunY - 30.0;
                    bool gap = false;
                    if (fy > gapStart) {
                        double phase = (fy - gapStart) / 14.0;
                        double within = phase - floorOf(phase);
                        // Stripes repeat every 14 rows from row 290 and the gaps widen downwards:
                        // 15, 25, then 35 percent of a stripe, or about 2, 3.5 and 5 rows. Pixels
                        // in a gap keep the sky colour already set.
                        gap = within < 0.15 + 0.1 * floorOf(phase);
                    }
                    if (!gap) colour = mix(sunTop, sunBottom, clamp01(band));
                } else {
                    double halo = portableExp(-(sr - sunRadius) / 55.0);
                    colour = mix(colour, glow, 0.45 * halo);
                }
                for (int streak = 0; streak < 4; ++streak) {
                    double y0 = 60.0 + streak * 48.0;
                    double curve = y0 + 10.0 * portableSin(fx * (0.011 + streak * 0.002) + streak * 1.9);
                    double d = (fy - curve) / (1.2 + 0.3 * streak);
                    // Clamping holds the sine at its ends, practically 0, outside the streak's own
                    // span, so it tapers at both tips. Streak 0 covers x = 0 to 380 and streak 3
                    // covers 120 to 410.
                    double reach = portableSin(clamp01((fx - 40.0 * streak) / (380.0 - 30.0 * streak)) * portablePi);
                    double amount = 0.22 * portableExp(-d * d) * reach * reach;
                    colour = mix(colour, wind, amount);
                }
                // About 3 pixels in 1024 become stars, roughly 300 in all. The limit of 0.6 ends
                // at row 198, above the sun's top at 228, so no star lands on the disc.
                if ((dice & 0x3FFu) < 3 && t < 0.6) {
                    double twinkle = 0.5 + static_cast<double>((dice >> 12) & 0xFF) / 510.0;
                    colour = mix(colour, star, twinkle * (1.0 - t / 0.6));
                }
                // The hills come last in the sky branch because they replace the colour and must
                // cover sun, halo and streaks. The rim leaves a thin lit edge along the ridge.
                if (fy > ridge) {
                    double rim = portableExp(-(fy - ridge) / 1.5);
                    colour = mix(hill, glow, 0.5 * rim);
                }
            } else {
                // The added 1 keeps the divisor well away from 0: the first ground row has depth
                // 1.5.
                double depth = fy - horizon + 1.0;
                double along = 2400.0 / depth;
                // along is the perspective distance, with a grid row at each multiple of 24, so
                // rows sit at depths 100, 50, 33 and so on. Multiplying by depth / along turns the
                // offset back into screen pixels and keeps line thickness even: depth 98 gives
                // about 2, its true distance from the row at 100.
                double rowDistance = (along / 24.0 - floorOf(along / 24.0 + 0.5)) * 24.0 / along * depth;
                // Lines of constant slope meet at the horizon below the sun. They lie a quarter
                // apart, so at depth 100 the columns are 25 pixels apart.
                double slope = (fx - sunX) / depth;
                double column = slope * 4.0;
                double columnDistance = (column - floorOf(column + 0.5)) / 4.0 * depth;
                // Lines closer than a few pixels near the horizon would only shimmer: they fade into
                // a haze there.
                double lines = portableExp(-rowDistance * rowDistance * 0.5) + portableExp(-columnDistance * columnDistance * 0.9);
                double fade = smoothStep(28.0, 80.0, depth);
                colour = mix(ground, grid, clamp01(lines) * 0.8 * fade);
                colour = mix(colour, plum, 0.6 * (1.0 - smoothStep(0.0, 50.0, depth)));
                double reflection = portableExp(-absOf(fx - sunX) / 40.0) * portableExp(-depth / 60.0);
                colour = mix(colour, sunBottom, 0.35 * reflection);
            }
            setColour(&picture, x, y, colour);
        }
    }
    // A separate pass after the painting, so that the frame overwrites the scene instead of
    // blending with it.
    const Colour frame{1.0, 1.0, 1.0};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int edge = x < y ? x : y;
            int far = (size - 1 - x) < (size - 1 - y) ? size - 1 - x : size - 1 - y;
            // edge is now the distance to the nearest of the four sides, so the test below whitens
            // a border three pixels wide.
            if (far < edge) edge = far;
            if (edge < 3) setColour(&picture, x, y, frame);
        }
    }
    return picture;
}

// Splitting by shifts gives low byte first on any machine, whatever its own byte order; 0x1234 is
// stored as 34 12.
void putLe16(std::vector<std::uint8_t>* bytes, std::uint32_t value) {
    bytes->push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes->push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void putLe32(std::vector<std::uint8_t>* bytes, std::uint32_t value) {
    putLe16(bytes, value & 0xFFFF);
    putLe16(bytes, value >> 16);
}

// Clamping first keeps the result within 0..255, so the cast cannot wrap, and the added 0.5 rounds
// to nearest: 0.5 becomes 128.
std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(floorOf(clamp01(value) * 255.0 + 0.5));
}

}  // namespace

Picture paintIntroBitmap(int id) {
    switch (id) {
        case 600: return paintEmblem();
        case 601: return paintContours();
        case 602: return paintTitle();
        case 603: return paintFlare();
        case 604: return paintSwirl();
        case 605: return paintDusk();
        default: return Picture{0, 0, {}, {}, {}};
    }
}

std::vector<std::uint8_t> bmpFileBytes(const Picture& picture) {
    // Rounds the row up to a multiple of 4: a width of 5 needs 15 bytes and takes 16. Widths 256
    // and 512 already fit, so the intro's pictures get no padding.
    std::uint32_t rowBytes = (static_cast<std::uint32_t>(picture.width) * 3 + 3) & ~3u;
    std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(picture.height);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(54 + imageBytes);
    // The fields are appended one by one in file order, so the sequence of calls is the layout: 14
    // bytes of file header, then 40 of picture header, which is why the pixels start at 54.
    bytes.push_back('B');
    bytes.push_back('M');
    putLe32(&bytes, 54 + imageBytes);
    putLe32(&bytes, 0);
    putLe32(&bytes, 54);
    putLe32(&bytes, 40);
    putLe32(&bytes, static_cast<std::uint32_t>(picture.width));
    // A positive height declares the rows bottom-up, so the pixel loop must run from the last row
    // to the first or the picture would appear upside down.
    putLe32(&bytes, static_cast<std::uint32_t>(picture.height));
    putLe16(&bytes, 1);
    putLe16(&bytes, 24);
    putLe32(&bytes, 0);
    putLe32(&bytes, imageBytes);
    putLe32(&bytes, 2835);
    putLe32(&bytes, 2835);
    putLe32(&bytes, 0);
    putLe32(&bytes, 0);
    for (int row = picture.height - 1; row >= 0; --row) {
        for (int x = 0; x < picture.width; ++x) {
            std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x);
            bytes.push_back(toByte(picture.blue[at]));
            bytes.push_back(toByte(picture.green[at]));
            bytes.push_back(toByte(picture.red[at]));
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(picture.width) * 3; pad < rowBytes; ++pad) bytes.push_back(0);
    }
    return bytes;
}

std::string introBitmapFileName(int id) { return "bitmap_" + std::to_string(id) + ".bmp"; }

bool writeIntroBitmaps(const std::string& folder) {
    // Stops at the first failure, leaving the files already written in place.
    for (int id = firstIntroBitmap; id <= lastIntroBitmap; ++id) {
        std::vector<std::uint8_t> bytes = bmpFileBytes(paintIntroBitmap(id));
        std::string path = folder + "/" + introBitmapFileName(id);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // Buffered data may reach the disk only on closing, so a failing fclose counts as a failed
        // write. The file is closed even after a short write.
        if (file && std::fclose(file) != 0) written = false;
        if (!written) {
            std::fprintf(stderr, "gen_bitmaps: cannot write %s\n", path.c_str());
            // Removes a partial file, so that a truncated bitmap is not mistaken for a finished
            // one.
            std::remove(path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace duskwind
