// On POSIX the standard streams are always the ones the program was given.
#include "tarnlink/console_streams.h"

namespace tarnlink {

bool takeStandardStreams() { return false; }

}  // namespace tarnlink
