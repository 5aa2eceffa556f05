#include "slip/slip.h"
