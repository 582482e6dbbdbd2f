#pragma once

// The class library's fonts as Qt's. A family that is not installed falls back: a request for a
// fixed-pitch family to a fixed-pitch font the system has, anything else to the system's
// default font.

#include "Font.h"

#include <QFont>

QFont ToQFont(const TFont& Font);
