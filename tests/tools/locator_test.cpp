// The locator calculator: the grid arithmetic, distance and bearing
// directly, and the four dialogs and their menu on the virtual machine.
#include "tools/locator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "base/format.h"
#include "harness/settings.h"
#include "harness/vm.h"
#include "platform/host.h"
#include "screen/colour.h"
#include "screen/window.h"

namespace {

constexpr double PI = 3.14159265358979323846;
// Radians in a degree. The arithmetic works in radians, so the tests multiply degrees by this and
// divide geo_bearing by it.
constexpr double DEG = PI / 180;
constexpr uint16_t CURSOR_HIDDEN = 0x0F0F;

std::string two_places(double v) { return format("%.2f", v); }

// ---- The grid ----------------------------------------------------------------------

struct SquareCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in its suite.
    const char* name;
    const char* locator;
    double lon, lat;  // the south-west corner of the subsquare
};

// GoogleTest prints a parameter through this; without it the raw bytes of the struct would appear.
void PrintTo(const SquareCase& c, std::ostream* os) { *os << c.name; }

class LocatorSquares : public testing::TestWithParam<SquareCase> {};

TEST_P(LocatorSquares, DecodeToTheCornerAndBack) {
    const SquareCase& c = GetParam();
    double lon, lat;
    locator_decode(c.locator, lon, lat);
    EXPECT_NEAR(lon, c.lon, 1e-9);
    EXPECT_NEAR(lat, c.lat, 1e-9);
    // A corner lies exactly on a boundary, where a tiny rounding error would pick the neighbour.
    // For IO91WM the last longitude step gives (1 + 50/60) * 12 = 22, letter W; a hair less would
    // give V.
    EXPECT_EQ(locator_encode(lon, lat), c.locator) << "the corner lies in its own subsquare";
    // The middle of the subsquare (5 by 2.5 minutes) and its far corner just inside.
    EXPECT_EQ(locator_encode(lon + 2.5 / 60, lat + 1.25 / 60), c.locator);
    // The far edges already belong to the next subsquares, so the point stays a hundredth of a
    // minute short of 5 and 2.5.
    EXPECT_EQ(locator_encode(lon + 4.99 / 60, lat + 2.49 / 60), c.locator);
}

// Letters and digits come in pairs, longitude first, counted from 180 west and 90 south: fields of
// 20 by 10 degrees, squares of 2 by 1, subsquares of 5 by 2.5 minutes. For FN31PR, -72.75 + 180 =
// 107.25 = 5 * 20 + 3 * 2 + 15/12, giving F, 3, P, and 41.7083 + 90 = 131.7083 = 13 * 10 + 1 +
// 17/24, giving N, 1, R. The corner cases reach the first and last letter of each range.
INSTANTIATE_TEST_SUITE_P(
    GridSquares, LocatorSquares,
    testing::Values(SquareCase{"south_west_corner_of_the_grid", "AA00AA", -180, -90},
                    SquareCase{"north_east_corner_of_the_grid", "RR99XX", 180 - 1 / 12.0, 90 - 1 / 24.0},
                    SquareCase{"north_west_corner_of_the_grid", "AR09AX", -180, 90 - 1 / 24.0},
                    SquareCase{"south_east_corner_of_the_grid", "RA90XA", 180 - 1 / 12.0, -90},
                    SquareCase{"london", "IO91WM", -10 / 60.0, 51.5},
                    SquareCase{"greenwich_neighbour", "JO01AA", 0, 51}, SquareCase{"origin", "JJ00AA", 0, 0},
                    SquareCase{"western_hemisphere", "FN31PR", -72.75, 41.7083333333333333},
                    SquareCase{"southern_hemisphere", "QF56OD", 151.1666666666666667, -33.875}),
    [](const testing::TestParamInfo<SquareCase>& test_info) { return std::string(test_info.param.name); });

TEST(LocatorEncode, TenMinutesWestFiftyOneThirtyNorthIsIO91WM) {
    EXPECT_EQ(locator_encode(-(0 + 10 / 60.0), 51 + 30 / 60.0), "IO91WM");
}

// ---- The trigonometry --------------------------------------------------------------

struct AtanCase {
    const char* name;
    double y, x, expected;
};

void PrintTo(const AtanCase& c, std::ostream* os) { *os << c.name; }

class SafeAtan2 : public testing::TestWithParam<AtanCase> {};

TEST_P(SafeAtan2, GivesTheAngleOfItsQuadrant) {
    const AtanCase& c = GetParam();
    EXPECT_NEAR(safe_atan2(c.y, c.x), c.expected, 1e-12);
}

// With both arguments next to zero the answer is PI / 2, where std::atan2(0, 0) gives 0. A small y
// alone must not trigger this: 1e-7 beside an x of 1 still gives 1e-7.
INSTANTIATE_TEST_SUITE_P(
    Quadrants, SafeAtan2,
    testing::Values(AtanCase{"both_zero", 0, 0, PI / 2}, AtanCase{"both_nearly_zero", 5e-7, -5e-7, PI / 2},
                    AtanCase{"first", 1, 1, PI / 4}, AtanCase{"second", 1, -1, 3 * PI / 4},
                    AtanCase{"third", -1, -1, -3 * PI / 4}, AtanCase{"fourth", -1, 1, -PI / 4},
                    AtanCase{"steep", 3, 1, std::atan2(3, 1)}, AtanCase{"negative_x_axis", 0, -2, PI},
                    AtanCase{"small_y_beside_large_x", 1e-7, 1, 1e-7}),
    [](const testing::TestParamInfo<AtanCase>& test_info) { return std::string(test_info.param.name); });

TEST(ScaledAngle, KeepsTheQuadrantOfTheAngle) {
    EXPECT_NEAR(scaled_angle(30 * DEG, 1), 30 * DEG, 1e-12);
    EXPECT_NEAR(std::tan(scaled_angle(40 * DEG, 0.5)), 0.5 * std::tan(40 * DEG), 1e-12);
    // The tangent is multiplied by the factor, but the quadrant must stay. A plain atan(0.5 * tan
    // 120) would be -40.9 degrees, in the wrong quadrant; the right answer is 180 - 40.9 = 139.1.
    EXPECT_NEAR(scaled_angle(120 * DEG, 0.5), PI - std::atan(0.5 * std::tan(60 * DEG)), 1e-12);
    EXPECT_NEAR(scaled_angle(-40 * DEG, 0.5), -std::atan(0.5 * std::tan(40 * DEG)), 1e-12);
}

struct DistanceCase {
    const char* name;
    const char* from;
    const char* to;
    const char* km;
    const char* miles;
    const char* bearing;
};

void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }

class LocatorDistances : public testing::TestWithParam<DistanceCase> {};

TEST_P(LocatorDistances, GiveKilometresMilesAndBearing) {
    const DistanceCase& c = GetParam();
    double lon1, lat1, lon2, lat2;
    locator_decode(c.from, lon1, lat1);
    locator_decode(c.to, lon2, lat2);
    // geo_distance() returns kilometres and leaves the bearing in locator.geo_bearing, so the
    // bearing must be read before the next call.
    double km = geo_distance(lon1, lat1, lon2, lat2);
    EXPECT_EQ(two_places(km), c.km);
    EXPECT_EQ(two_places(km * 0.621371), c.miles);
    EXPECT_EQ(two_places(locator.geo_bearing / DEG), c.bearing);
}

// Bearings run clockwise from north. The way back is 348.25 and not exactly 168.12 + 180 = 348.12,
// since the meridians converge. Four degrees along the equator give 445.27 km, 111.32 each, but
// one degree of latitude gives 110.55: the Earth is taken as flattened, not as a sphere. Equal
// points have no direction and report 90.00.
INSTANTIATE_TEST_SUITE_P(
    LocatorPairs, LocatorDistances,
    testing::Values(DistanceCase{"south_south_east", "IO91WM", "JO01AA", "56.83", "35.31", "168.12"},
                    DistanceCase{"back_north_north_west", "JO01AA", "IO91WM", "56.83", "35.31", "348.25"},
                    DistanceCase{"equal_locators", "IO91WM", "IO91WM", "0.00", "0.00", "90.00"},
                    DistanceCase{"equal_on_the_equator", "JJ00AA", "JJ00AA", "0.00", "0.00", "90.00"},
                    DistanceCase{"due_east_on_the_equator", "JJ00AA", "JJ20AA", "445.27", "276.68", "90.00"},
                    DistanceCase{"due_north_on_a_meridian", "JJ00AA", "JJ01AA", "110.55", "68.69", "0.00"}),
    [](const testing::TestParamInfo<DistanceCase>& test_info) { return std::string(test_info.param.name); });

// Points on opposite sides of the Earth: rounding takes the cosine of the
// angle between them a hair past -1, which must not make the square root
// undefined. The arithmetic measures such a path round the far side of the
// circle, so only the size of the answer is checked.
TEST(GeoDistance, OppositePointsStayDefined) {
    // Each second point is the first with the latitude negated and the longitude turned by 180:
    // 10, 45 becomes -170, -45.
    for (auto [lon1, lat1, lon2, lat2] : {std::array<double, 4>{0, 0, 180, 0}, std::array<double, 4>{10, 45, -170, -45},
                                          std::array<double, 4>{-0.1666666, 51.5, 179.8333334, -51.5}}) {
        double km = geo_distance(lon1, lat1, lon2, lat2);
        EXPECT_TRUE(std::isfinite(km)) << lon1 << "," << lat1;
        EXPECT_TRUE(std::isfinite(locator.geo_bearing)) << lon1 << "," << lat1;
        EXPECT_GT(km, 19900) << "half way round";
        EXPECT_LT(km, 20100);
    }
}

// Long paths, where the angle along the path passes half a turn, stay
// positive and close to the length along the equator or a meridian.
TEST(GeoDistance, LongPathsStayPositive) {
    struct Path {
        double lon1, lat1, lon2, lat2, km;
    };
    // The lengths follow from the degrees along the path: 170 * 111.32 = 18924 and 150 * 111.32 =
    // 16698 on the equator. The last path crosses the pole, 30 degrees up from 60 and 80 down to
    // 10, so 110 degrees in all, about 12200 km.
    for (const Path& p : {Path{0, 0, 170, 0, 18924}, Path{0, 0, -150, 0, 16697}, Path{0, 60, 180, 10, 12200}}) {
        double km = geo_distance(p.lon1, p.lat1, p.lon2, p.lat2);
        EXPECT_NEAR(km, p.km, p.km * 0.01) << p.lon1 << "," << p.lat1 << " to " << p.lon2 << "," << p.lat2;
    }
}

TEST(GeoDistance, PointsAsCloseAsTheFieldsAllowStayDefined) {
    // A tenth of a minute apart: the smallest step a long/lat entry can make.
    double km = geo_distance(2, 48, 2 + 0.1 / 60, 48);
    EXPECT_TRUE(std::isfinite(km));
    // 0.1 minute is 1/600 of a degree; at 48 north that is 111.32 * cos(48) / 600 = 0.124 km.
    EXPECT_NEAR(km, 0.124, 0.01);
    EXPECT_NEAR(locator.geo_bearing / DEG, 90, 0.01);
}

// ---- The dialogs -------------------------------------------------------------------

// The program under test runs one call; the screen is read while it waits.
class LocatorDialog : public testing::Test {
protected:
    // Loaded before the program starts, so the dialogs draw with the same colour_set that the
    // tests compare against.
    void SetUp() override { colour_load_colour(); }
    // Starts a dialog that takes no arguments. The pointer is captured by value, since the dialog
    // still waits for keys after run() has returned.
    void run(void (*call)()) {
        vm.start([call] {
            call();
            return 0;
        });
    }
    // A row's text from a 1-based column.
    std::string text_at(int row, int col, size_t count) const {
        return vm.row(row).substr(static_cast<size_t>(col - 1), count);
    }
    VirtualMachine vm;
};

struct CheckCase {
    const char* name;
    std::string locator;
    std::string message;  // empty for a valid locator
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter through WithParamInterface, because TestWithParam would bring in a second
// testing::Test base.
class LocatorCheck : public LocatorDialog, public testing::WithParamInterface<CheckCase> {};

TEST_P(LocatorCheck, AnswersAnInvalidLocatorWithTheErrorWindow) {
    const CheckCase& c = GetParam();
    // Neither 0 nor 1, so a call that has not returned cannot pass for an answer.
    int result = -1;
    vm.start([&] {
        result = locator_check(c.locator);
        return 0;
    });
    if (c.message.empty()) {
        EXPECT_TRUE(vm.finished()) << "a valid locator shows nothing";
        EXPECT_EQ(result, 0);
        return;
    }
    // The 5 x 29 window at screen row 10, column 24.
    EXPECT_EQ(text_at(10, 24, 29),
              "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 Error \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(text_at(12, 26, c.message.size()), c.message);
    // The hex bytes are box characters of code page 437: \xC4 is the horizontal line, \xC0 and
    // \xD9 are the lower corners.
    EXPECT_EQ(text_at(14, 24, 29), "\xC0\xC4Press Any Key To Continue\xC4\xD9");
    EXPECT_EQ(vm.attr_at(14, 26), colour_set.menu_footer);
    EXPECT_EQ(vm.attr_at(10, 36), colour_set.menu_header);
    EXPECT_EQ(pc_screen().cursor_shape, CURSOR_HIDDEN);
    // Running on without a key shows that the window does not time out.
    vm.run_for(5);
    EXPECT_FALSE(vm.finished()) << "the window waits for a key";
    vm.press("x");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_EQ(result, 1);
    EXPECT_NE(vm.row(12).substr(25, 7), "Locator") << "the window is gone";
}

// The ranges are A to R, 0 to 9 and A to X, so S and Y are the first letters past the end. A short
// entry is padded to six characters in the message ("IO91W  is"), a longer one is shown whole.
// Lower case fails because locator_check() does not convert it; the dialogs upper-case the entry
// first.
INSTANTIATE_TEST_SUITE_P(
    Locators, LocatorCheck,
    testing::Values(CheckCase{"valid", "IO91WM", ""}, CheckCase{"valid_corner", "RR99XX", ""},
                    CheckCase{"five_characters", "IO91W", "Locator IO91W  is invalid"},
                    CheckCase{"seven_characters", "IO91WMX", "Locator IO91WMX is invalid"},
                    CheckCase{"field_letter_s", "SO91WM", "Locator SO91WM is invalid"},
                    CheckCase{"second_field_letter_s", "IS91WM", "Locator IS91WM is invalid"},
                    CheckCase{"letter_for_a_square_digit", "IOA1WM", "Locator IOA1WM is invalid"},
                    CheckCase{"second_square_digit_a_letter", "IO9AWM", "Locator IO9AWM is invalid"},
                    CheckCase{"subsquare_letter_y", "IO91YM", "Locator IO91YM is invalid"},
                    CheckCase{"second_subsquare_letter_y", "IO91WY", "Locator IO91WY is invalid"},
                    CheckCase{"lower_case_not_yet_upper_cased", "io91wm", "Locator io91wm is invalid"},
                    CheckCase{"digit_for_a_field_letter", "1O91WM", "Locator 1O91WM is invalid"}),
    [](const testing::TestParamInfo<CheckCase>& test_info) { return std::string(test_info.param.name); });

TEST_F(LocatorDialog, LocatorToLongLatShowsTheCornerInUpperCase) {
    run(locator_to_latlon);
    // "Enter Locator > " in the 3 x 24 window at row 10, column 28.
    EXPECT_EQ(text_at(11, 29, 16), "Enter Locator > ");
    // The cursor counts from 0 and text_at() from 1: index 28 is screen column 29, where the
    // prompt starts, and the prompt is 16 characters long.
    EXPECT_EQ(pc_screen().cursor_row, 10);
    EXPECT_EQ(pc_screen().cursor_col, 28 + 16);
    vm.type("io91wm\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 29, 20), "Locator IO91WM is at");
    // \xF8 is the degree sign of code page 437. Subsquares are 5 minutes wide, so whole minutes
    // are enough for longitude; they are 2.5 minutes high, so latitude needs a decimal.
    EXPECT_EQ(text_at(12, 31, 15), "  0\xF8 10'   WEST");
    EXPECT_EQ(text_at(13, 31, 16), " 51\xF8 30.0' NORTH");
    EXPECT_EQ(text_at(14, 26, 25), "Press Any Key To Continue");
    EXPECT_EQ(pc_screen().cursor_shape, CURSOR_HIDDEN);
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_NE(pc_screen().cursor_shape, CURSOR_HIDDEN) << "the cursor comes back";
}

TEST_F(LocatorDialog, LocatorToLongLatSouthAndEast) {
    run(locator_to_latlon);
    vm.type("QF56OD\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(12, 31, 15), "151\xF8 10'   EAST");
    // -33.875 is shown as a size and a letter: 33 degrees, 0.875 * 60 = 52.5 minutes, SOUTH.
    EXPECT_EQ(text_at(13, 31, 16), " 33\xF8 52.5' SOUTH");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, AnInvalidLocatorIsAskedAgainWithTheEntryKept) {
    run(locator_to_latlon);
    vm.type("io91w\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(12, 26, 25), "Locator IO91W  is invalid");
    // Esc here closes just the error window; the entry is not abandoned.
    vm.press("Esc");
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 29, 22), "Enter Locator > IO91W ") << "the field holds the entry, upper-cased";
    EXPECT_EQ(pc_screen().cursor_col, 28 + 16 + 5) << "editing goes on after it";
    // Just the missing sixth letter is typed, which makes a valid locator if the first five were
    // kept.
    vm.type("m\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 29, 20), "Locator IO91WM is at");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, AnEmptyLocatorAbandons) {
    run(locator_to_latlon);
    vm.type("\r");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_FALSE(vm.screen_contains("Locator"));
}

TEST_F(LocatorDialog, DistanceBetweenLocators) {
    run(locator_distance);
    // The 7 x 24 window at row 6, column 28.
    EXPECT_EQ(text_at(6, 32, 15), " Enter Details ");
    EXPECT_EQ(text_at(7, 31, 12), "Locator 1 > ");
    EXPECT_EQ(text_at(8, 31, 12), "Locator 2 > ");
    vm.type("io91wm\rjo01aa\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(7, 43, 6), "IO91WM");
    EXPECT_EQ(text_at(8, 43, 6), "JO01AA");
    EXPECT_EQ(text_at(9, 29, 22), "Distance =    56.83 km");
    EXPECT_EQ(text_at(10, 29, 22), "         =    35.31 ml");
    EXPECT_EQ(text_at(11, 29, 19), "Bearing  = 168.12 \xF8");
    EXPECT_EQ(text_at(12, 32, 15), " Press Any Key ");
    EXPECT_EQ(vm.attr_at(12, 33), colour_set.menu_footer);
    EXPECT_EQ(pc_screen().cursor_shape, CURSOR_HIDDEN);
    vm.press("a");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, DistanceAsksEachLocatorUntilValid) {
    run(locator_distance);
    vm.type("IO91WM\rSO01AA\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(12, 26, 25), "Locator SO01AA is invalid");
    vm.press("Enter");
    // The second field still holds SO01AA, so six backspaces empty it; the first locator is kept
    // and not asked for again.
    vm.type("\b\b\b\b\b\bJO01AA\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(9, 29, 22), "Distance =    56.83 km");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, DistanceAbandonedAtTheSecondLocator) {
    run(locator_distance);
    vm.type("IO91WM\r\x1b");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, LongLatToLocator) {
    run(latlon_to_locator);
    // The 5 x 32 window at row 10, column 24.
    EXPECT_EQ(text_at(10, 32, 15), " Enter Details ");
    EXPECT_EQ(text_at(11, 26, 28), "Longitude >    \xF8     '   E/W");
    EXPECT_EQ(text_at(12, 26, 28), "Latitude  >    \xF8     '   N/S");
    EXPECT_EQ(pc_screen().cursor_col, 37) << "the degrees field at window column 15, screen column 38";
    vm.type("0\r10\rw\r51\r30\rn\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 26, 28), "Longitude >   0\xF8 10.0' W E/W");
    EXPECT_EQ(text_at(12, 26, 28), "Latitude  >  51\xF8 30.0' N N/S");
    EXPECT_EQ(text_at(13, 31, 17), "Locator is IO91WM");
    EXPECT_EQ(text_at(14, 27, 25), "Press Any Key To Continue");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, FieldsOutOfRangeAreAskedAgainEmpty) {
    run(latlon_to_locator);
    // A refused entry empties its own field and keeps the cursor there, so the next text typed is
    // the retry: 181 is over 180, then 12.9 is cut to 12.
    vm.type("181\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 38, 3), "   ") << "asked again, empty";
    EXPECT_EQ(pc_screen().cursor_col, 37);
    vm.type("12.9\r");  // the whole part only
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 38, 3), " 12");
    vm.type("60\r");  // minutes below 60 only
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 43, 4), "    ");
    EXPECT_EQ(pc_screen().cursor_col, 42) << "the minutes field";
    vm.type("-1\r30\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 43, 4), "30.0");
    vm.type("n\re\r");  // a latitude letter for a longitude
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 49, 1), "E");
    // 91 is refused and xyz becomes 0, leaving 0 degrees 45 south. The locator then comes from
    // 12.5 + 180 = 192.5 = 9 * 20 + 6 * 2 + 6/12, giving J, 6, G, and -0.75 + 90 = 89.25 = 8 * 10
    // + 9 + 6/24, giving I, 9, G.
    vm.type("91\rxyz\r45\rs\r");  // 91 degrees of latitude; text that is no number reads as 0
    vm.run_for(1);
    EXPECT_EQ(text_at(12, 38, 3), "  0");
    EXPECT_EQ(text_at(12, 43, 4), "45.0");
    // 12 degrees 30 east, 0 degrees 45 south.
    EXPECT_EQ(text_at(13, 31, 17), "Locator is JI69GG");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, AnEmptyFieldClosesWithoutAResult) {
    run(latlon_to_locator);
    vm.type("10\r20\r\r");
    ASSERT_TRUE(vm.run_to_exit(5));
    EXPECT_FALSE(vm.screen_contains("Locator is"));
}

TEST_F(LocatorDialog, DistanceBetweenLongLatPoints) {
    run(latlon_distance);
    // The 9 x 34 window at row 6, column 23.
    EXPECT_EQ(text_at(6, 32, 15), " Enter Details ");
    EXPECT_EQ(text_at(7, 25, 30), "Longitude 1 >    \xF8     '   E/W");
    EXPECT_EQ(text_at(10, 25, 30), "Latitude  2 >    \xF8     '   N/S");
    vm.type("0\r10\rW\r51\r30\rN\r");
    vm.type("0\r0\rE\r51\r0\rN\r");
    vm.run_for(1);
    // The corners of IO91WM and JO01AA, so the same answer as their locators give.
    EXPECT_EQ(text_at(11, 29, 22), "Distance =    56.83 km");
    EXPECT_EQ(text_at(12, 29, 22), "         =    35.31 ml");
    EXPECT_EQ(text_at(13, 29, 19), "Bearing  = 168.12 \xF8");
    EXPECT_EQ(text_at(14, 32, 15), " Press Any Key ");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, EqualLongLatPointsAreNoDistanceApart) {
    run(latlon_distance);
    // The same point twice, a tenth of a minute short of 180 east and 90 south, so the zero
    // distance and the 90 degree bearing are checked at the limits too.
    vm.type("179\r59.9\rE\r89\r59.9\rS\r179\r59.9\rE\r89\r59.9\rS\r");
    vm.run_for(1);
    EXPECT_EQ(text_at(11, 29, 22), "Distance =     0.00 km");
    EXPECT_EQ(text_at(13, 29, 19), "Bearing  =  90.00 \xF8");
    vm.press("Enter");
    ASSERT_TRUE(vm.run_to_exit(5));
}

TEST_F(LocatorDialog, MenuComesBackOnTheLastChoiceUntilEsc) {
    run(locator_menu);
    // Four options: a 8 x 31 box at row 6, column 26, the options from row 9.
    EXPECT_EQ(text_at(7, 35, 13), "Select Option");
    EXPECT_EQ(text_at(11, 29, 25), "Distance between locators");
    // Two Downs go from the first option, on row 9, to the third, on row 11, the distance between
    // locators.
    vm.press("Down");
    vm.press("Down");
    vm.press("Enter");
    vm.run_for(1);
    EXPECT_TRUE(vm.screen_contains("Locator 1 > "));
    // Esc leaves the dialog but not the menu, which needs an Esc of its own.
    vm.press("Esc");
    vm.run_for(1);
    EXPECT_FALSE(vm.screen_contains("Locator 1 > "));
    EXPECT_EQ(text_at(7, 35, 13), "Select Option") << "the menu again";
    EXPECT_EQ(vm.attr_at(11, 28), attr_inverse(colour_set.menu_text)) << "on the last choice";
    vm.press("Esc");
    ASSERT_TRUE(vm.run_to_exit(5));
}

// Alt-L on the running program opens the calculator.
TEST(LocatorKey, AltLOpensTheCalculator) {
    VirtualMachine vm;
    vm.write_file("vorn.cfg", main_settings());
    vm.start_vorn({"-C"});
    ASSERT_TRUE(vm.expect_main_screen());
    vm.press("Alt-L");
    ASSERT_TRUE(vm.expect_screen("Convert long/lat to locator"));
    EXPECT_TRUE(vm.screen_contains("Convert locator to long/lat"));
    EXPECT_TRUE(vm.screen_contains("Distance between long/lat"));
    vm.press("Enter");
    ASSERT_TRUE(vm.expect_screen("Longitude >"));
    // The first Esc closes the dialog, the second the menu, and the main screen is back.
    vm.press("Esc");
    vm.press("Esc");
    vm.run_for(1);
    EXPECT_FALSE(vm.screen_contains("Select Option"));
    EXPECT_TRUE(vm.screen_contains("Terminal Driver"));
}

}  // namespace
