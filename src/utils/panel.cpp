#include "utils/panel.h"
