#include "utils/keypad_holder.h"
