// The platform layer over SDL2.
#include "platform/Platform.h"
