#pragma once

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}
