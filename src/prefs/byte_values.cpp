// Values that are not valid UTF-8: the key that holds their exact bytes.
#include "prefs/byte_values.h"

namespace tarnlink::prefs_detail {

std::string bytesKey(const std::string& key) { return key + "Bytes"; }

}  // namespace tarnlink::prefs_detail
