// Port listing through libserialport.
#include "serial/serial.h"
