#pragma once

// The class library's colours as Qt's: an RGB value as it is, a system colour as the
// platform's palette has it now.

#include "Color.h"

#include <QColor>

QColor ToQColor(TColor Color);
