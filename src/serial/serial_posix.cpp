// Open, read, write and close of a serial port over termios.
#include "serial/serial.h"
