// The locator calculator: longitude and latitude to a six-character grid
// locator and back, and the distance and bearing between two locators or two
// long/lat points on an ellipsoidal Earth. Angles are degrees, east and north
// positive; nothing is kept between calls.
#pragma once

#include <string>

// What the calculator keeps between calls.
struct locator_state {
    double geo_bearing = 0;  // the bearing of the last geo_distance, in radians from 0 to 2 pi
};

extern locator_state locator;

// The choice of the four calculations, shown again after each until Esc.
void locator_menu();

// The four dialogs.
void latlon_to_locator();
void locator_to_latlon();
void locator_distance();
void latlon_distance();

// Asks for a locator until a valid one or an empty entry, starting with text
// in the field; text becomes the locator in upper case (empty when
// abandoned), lon and lat the south-west corner of its subsquare.
void enter_locator(std::string& text, double& lon, double& lat);

// The locator of the subsquare that holds a point.
std::string locator_encode(double lon, double lat);
// The south-west corner of a valid locator's subsquare.
void locator_decode(const std::string& text, double& lon, double& lat);
// 0 for a valid locator; 1 for an invalid one, after the error window has
// said so and a key has been pressed.
int locator_check(const std::string& text);

// The distance in kilometres between two points; sets locator.geo_bearing to the
// bearing from the first to the second.
double geo_distance(double lon1, double lat1, double lon2, double lat2);
// The angle whose tangent is factor x tan(angle), in the quadrant of angle.
double scaled_angle(double angle, double factor);
// atan2 that gives pi / 2 when both arguments are nearly 0.
double safe_atan2(double y, double x);
bool nearly_equal(double a, double b);

// No bearing worked out yet, as at start.
void locator_reset();
