#pragma once

// The palette lives with the foundations, so the dialogs can offer it too.
#include "app/SlotPalette.h"
