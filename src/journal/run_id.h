// This process's run id: 16 random hex digits, drawn once and kept for the
// life of the process. Every record carries it beside the pid, which repeats
// across boots and in containers, so that a reader tells this run's records
// from earlier ones by it.
#pragma once

#include <string>

namespace tarnlink::journal {

const std::string& runId();

}  // namespace tarnlink::journal
