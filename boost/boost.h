// boost/boost.h - deciding each pass whether to boost, the boost step and the refill.
#pragma once
#include <cstdint>

extern std::int32_t refillFrameCounter; // refill steps since the last refill

void updateBoost(); // once a pass: zero to two boost steps, then one refill step
