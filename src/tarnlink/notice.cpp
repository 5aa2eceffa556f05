// The window's short notice: its text and when it ends.
#include "tarnlink/notice.h"

namespace tarnlink {

Notice::Clock::time_point Notice::show(std::string text, Clock::time_point now) {
    text_ = std::move(text);
    until_ = now + SHOWN_FOR;
    return until_;
}

std::string Notice::text(Clock::time_point now) const { return now < until_ ? text_ : std::string(); }

}  // namespace tarnlink
