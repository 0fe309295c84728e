// The locator calculator: its menu, its four dialogs and the arithmetic of
// grid squares, distance and bearing.
#include "tools/locator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/format.h"
#include "platform/text.h"
#include "screen/colour.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/window.h"

locator_state locator;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double EARTH_A = 6378;  // semi-major axis, km
constexpr double EARTH_B = 6356;  // semi-minor axis, km
constexpr double KM_TO_MILES = 0.621371;
constexpr double NEARLY = 1e-6;
constexpr char DEGREE = '\xF8';
constexpr size_t LOCATOR_LEN = 6;

// Where the three fields of an angle stand on a dialog row.
struct angle_cols {
    int degrees, minutes, letter;
};

// The rows of a long/lat pair and the columns of their fields.
struct pair_layout {
    int row;
    angle_cols cols;
};

void print(window* w, const std::string& text, int row, int col) {
    window_print(w, text, row, col, colour_set.menu_text);
}

// A result waits for a key with the cursor hidden; then the box goes.
void wait_and_close(window* box) {
    cursor_hide();
    menu_wait_key();
    cursor_restore();
    window_destroy(box);
}

// A number as the operator typed it; text that is not a number reads as 0.
double read_number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Asks a field, empty each time, until accept takes its text. false when it
// is left empty.
template <typename Accept>
bool ask_until(window* w, int row, int col, int width, Accept accept) {
    for (;;) {
        std::string text;
        print(w, std::string(static_cast<size_t>(width), ' '), row, col);
        input_field(w, text, {row, col, width});
        if (text.empty()) return false;
        if (accept(text)) return true;
    }
}

// Degrees, minutes and hemisphere of one angle ("WE" or "NS"); the value
// comes out negative for W and S. false when a field is left empty.
bool enter_angle(window* w, int row, const angle_cols& cols, double max_degrees, const char* letters, double& value) {
    double degrees = 0, minutes = 0;
    char letter = 0;
    if (!ask_until(w, row, cols.degrees, 3, [&](const std::string& t) {
            degrees = std::trunc(read_number(t)) + 0.0;  // + 0.0: no "-0" for a small negative entry
            return degrees >= 0 && degrees <= max_degrees;
        }))
        return false;
    print(w, format("%3.0lf", degrees), row, cols.degrees);
    if (!ask_until(w, row, cols.minutes, 4, [&](const std::string& t) {
            minutes = read_number(t);
            return minutes >= 0 && minutes < 60;
        }))
        return false;
    print(w, format("%4.1lf", minutes), row, cols.minutes);
    if (!ask_until(w, row, cols.letter, 1, [&](const std::string& t) {
            letter = ascii_upper(t[0]);
            return letter == letters[0] || letter == letters[1];
        }))
        return false;
    print(w, format("%c", letter), row, cols.letter);
    value = degrees + minutes / 60;
    if (letter == 'W' || letter == 'S') value = -value;
    return true;
}

// A longitude on one row and a latitude on the next.
bool enter_latlon(window* w, const pair_layout& at, double& lon, double& lat) {
    return enter_angle(w, at.row, at.cols, 180, "WE", lon) && enter_angle(w, at.row + 1, at.cols, 90, "NS", lat);
}

// The two rows of a long/lat pair's labels, with the degree sign in place.
void print_latlon_labels(window* w, int row, int col, const char* lon_label, const char* lat_label) {
    print(w, format("%s    %c     '   E/W", lon_label, DEGREE), row, col);
    print(w, format("%s    %c     '   N/S", lat_label, DEGREE), row + 1, col);
}

// Asks a locator at a field until it is valid; the field keeps the previous
// entry. false when it is left empty.
bool ask_locator(window* w, int row, int col, std::string& text, double& lon, double& lat) {
    for (;;) {
        print(w, std::string(LOCATOR_LEN, ' '), row, col);
        print(w, text, row, col);
        input_field(w, text, {row, col, static_cast<int>(LOCATOR_LEN)});
        if (text.empty()) return false;
        text = text_upper(text);
        print(w, text, row, col);
        if (locator_check(text) == 0) break;
    }
    locator_decode(text, lon, lat);
    return true;
}

// Distance in km and miles and the bearing, from a column on three rows.
void print_distance(window* w, int row, int col, double km) {
    print(w, format("Distance = %8.2lf km", km), row, col);
    print(w, format("         = %8.2lf ml", km * KM_TO_MILES), row + 1, col);
    print(w, format("Bearing  = %6.2lf \370", locator.geo_bearing / DEG_TO_RAD), row + 2, col);
}

// Whole degrees and minutes of an angle's size.
void split_degrees(double angle, int& degrees, double& minutes) {
    double size = std::fabs(angle);
    degrees = static_cast<int>(size);
    minutes = (size - degrees) * 60;
}

// Whether c lies from first to last.
bool in_range(char c, char first, char last) { return c >= first && c <= last; }

// Field letters A to R, square digits, subsquare letters A to X.
bool locator_valid(const std::string& text) {
    return text.size() == LOCATOR_LEN && in_range(text[0], 'A', 'R') && in_range(text[1], 'A', 'R') &&
           in_range(text[2], '0', '9') && in_range(text[3], '0', '9') && in_range(text[4], 'A', 'X') &&
           in_range(text[5], 'A', 'X');
}

// One calculation of the menu.
struct locator_tool {
    const char* name;
    void (*run)();
};

constexpr locator_tool LOCATOR_TOOLS[] = {
    {"Convert long/lat to locator", latlon_to_locator},
    {"Convert locator to long/lat", locator_to_latlon},
    {"Distance between locators", locator_distance},
    {"Distance between long/lat", latlon_distance},
};

}  // namespace

void locator_menu() {
    std::vector<std::string> names;
    for (const locator_tool& tool : LOCATOR_TOOLS) names.push_back(tool.name);
    for (int last = 0;;) {
        int choice = ask_choice(last, "Select Option", names);
        if (choice < 0) return;
        last = choice;
        LOCATOR_TOOLS[choice].run();
    }
}

void latlon_to_locator() {
    window* box = menu_box(5, 32, " Enter Details ", 9);
    print_latlon_labels(box, 2, 3, "Longitude >", "Latitude  >");
    window_open(box, 10, 24);
    double lon, lat;
    if (!enter_latlon(box, {2, {15, 20, 26}}, lon, lat)) {
        window_destroy(box);
        return;
    }
    print(box, format("Locator is %s", locator_encode(lon, lat).c_str()), 4, 8);
    window_print(box, "Press Any Key To Continue", 5, 4, colour_set.menu_footer);
    wait_and_close(box);
}

void locator_to_latlon() {
    std::string text;
    double lon, lat;
    enter_locator(text, lon, lat);
    if (text.empty()) return;
    window* box = menu_box(5, 29, "", 0);
    print(box, format("Locator %-6s is at", text.c_str()), 2, 6);
    int degrees;
    double minutes;
    split_degrees(lon, degrees, minutes);
    print(box, format("%3d%c %2d'   %s", degrees, DEGREE, static_cast<int>(minutes + 0.5), lon < 0 ? "WEST" : "EAST"),
          3, 8);
    split_degrees(lat, degrees, minutes);
    print(box, format("%3d%c %4.1lf' %s", degrees, DEGREE, minutes, lat < 0 ? "SOUTH" : "NORTH"), 4, 8);
    window_print(box, "Press Any Key To Continue", 5, 3, colour_set.menu_footer);
    window_open(box, 10, 24);
    wait_and_close(box);
}

void locator_distance() {
    window* box = menu_box(7, 24, " Enter Details ", 5);
    print(box, "Locator 1 > ", 2, 4);
    print(box, "Locator 2 > ", 3, 4);
    window_open(box, 6, 28);
    std::string first, second;
    double lon1, lat1, lon2, lat2;
    if (!ask_locator(box, 2, 16, first, lon1, lat1) || !ask_locator(box, 3, 16, second, lon2, lat2)) {
        window_destroy(box);
        return;
    }
    print_distance(box, 4, 2, geo_distance(lon1, lat1, lon2, lat2));
    window_print(box, " Press Any Key ", 7, 5, colour_set.menu_footer);
    wait_and_close(box);
}

void latlon_distance() {
    window* box = menu_box(9, 34, " Enter Details ", 10);
    print_latlon_labels(box, 2, 3, "Longitude 1 >", "Latitude  1 >");
    print_latlon_labels(box, 4, 3, "Longitude 2 >", "Latitude  2 >");
    window_open(box, 6, 23);
    constexpr angle_cols COLS = {17, 22, 28};
    double lon1, lat1, lon2, lat2;
    if (!enter_latlon(box, {2, COLS}, lon1, lat1) || !enter_latlon(box, {4, COLS}, lon2, lat2)) {
        window_destroy(box);
        return;
    }
    print_distance(box, 6, 7, geo_distance(lon1, lat1, lon2, lat2));
    window_print(box, " Press Any Key ", 9, 10, colour_set.menu_footer);
    wait_and_close(box);
}

void enter_locator(std::string& text, double& lon, double& lat) {
    window* box = menu_box(3, 24, "", 0);
    print(box, "Enter Locator > ", 2, 2);
    window_open(box, 10, 28);
    if (!ask_locator(box, 2, 18, text, lon, lat)) text.clear();
    window_destroy(box);
}

std::string locator_encode(double lon, double lat) {
    double x = (180 + lon) / 2, y = 90 + lat;
    int n = static_cast<int>(x), m = static_cast<int>(y);
    std::string text(LOCATOR_LEN, ' ');
    text[0] = static_cast<char>('A' + n / 10);
    text[1] = static_cast<char>('A' + m / 10);
    text[2] = static_cast<char>('0' + n % 10);
    text[3] = static_cast<char>('0' + m % 10);
    // The 0.0005 keeps a corner that rounding puts a hair below its subsquare inside it.
    text[4] = static_cast<char>('A' + static_cast<int>((x - n) * 24 + 0.0005));
    text[5] = static_cast<char>('A' + static_cast<int>((y - m) * 24 + 0.0005));
    return text;
}

void locator_decode(const std::string& text, double& lon, double& lat) {
    lon = (text[0] - 'A') * 20 + (text[2] - '0') * 2 + (text[4] - 'A') / 12.0 - 180;
    lat = (text[1] - 'A') * 10 + (text[3] - '0') + (text[5] - 'A') / 24.0 - 90;
}

int locator_check(const std::string& text) {
    if (locator_valid(text)) return 0;
    window* box = menu_box(5, 29, " Error ", 12);
    print(box, format("Locator %-6s is invalid", text.c_str()), 3, 3);
    window_print(box, "Press Any Key To Continue", 5, 3, colour_set.menu_footer);
    window_open(box, 10, 24);
    wait_and_close(box);
    return 1;
}

bool nearly_equal(double a, double b) { return std::fabs(a - b) < NEARLY; }

double safe_atan2(double y, double x) {
    if (nearly_equal(y, 0) && nearly_equal(x, 0)) return PI / 2;
    double ay = std::fabs(y), ax = std::fabs(x);
    double g = ay > ax ? PI / 2 - std::atan(ax / ay) : std::atan(ay / ax);
    if (x < 0) g = PI - g;
    if (y < 0) g = -g;
    return g;
}

double scaled_angle(double angle, double factor) { return safe_atan2(factor * std::sin(angle), std::cos(angle)); }

double geo_distance(double lon1, double lat1, double lon2, double lat2) {
    constexpr double k = EARTH_B * EARTH_B / (EARTH_A * EARTH_A);
    lon1 *= DEG_TO_RAD;
    lat1 *= DEG_TO_RAD;
    lon2 *= DEG_TO_RAD;
    lat2 *= DEG_TO_RAD;
    double psi1 = scaled_angle(lat1, k), psi2 = scaled_angle(lat2, k);  // geocentric latitudes
    double c = std::cos(lon1 - lon2) * std::cos(psi1) * std::cos(psi2) + std::sin(psi1) * std::sin(psi2);
    // Rounding can take c a hair beyond 1 for equal or opposite points.
    c = std::clamp(c, -1.0, 1.0);
    double sigma = safe_atan2(std::sqrt(1 - c * c), c);
    locator.geo_bearing = safe_atan2(std::sin(lon2 - lon1) * std::cos(psi2) * std::cos(psi1),
                                     std::sin(psi2) - std::sin(psi1) * std::cos(sigma));
    if (locator.geo_bearing < 0) locator.geo_bearing += 2 * PI;
    double t = std::min(psi1, psi2), u = std::max(psi1, psi2);
    double theta = safe_atan2(std::sin(t) * std::sin(sigma), std::sin(u) - std::cos(sigma) * std::sin(t));
    double p = std::sin(theta), q_sin = std::sin(theta + sigma);
    double v = std::fabs(p) > std::fabs(q_sin) ? std::sin(t) / p : std::sin(u) / q_sin;
    double y = safe_atan2(v, std::sqrt(std::fabs(1 - v * v)) * EARTH_B / EARTH_A);
    double z = std::sin(y) * std::sin(y) * (1 - k);
    double q = 1 / std::sqrt(1 - z);
    double a1 = scaled_angle(theta, q), a2 = scaled_angle(theta + sigma, q);
    // The angle comes back within half a turn; past half a turn it is taken
    // on round, so that a path longer than a quarter of the globe stays
    // positive instead of wrapping.
    if (theta + sigma > PI) a2 += 2 * PI;
    return EARTH_A * ((a2 - a1) * (1 - z / 4) - z * (std::sin(2 * a2) - std::sin(2 * a1)) / 8);
}

void locator_reset() { locator = {}; }
