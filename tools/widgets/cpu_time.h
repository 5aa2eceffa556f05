// The process's CPU time, user and system, for the showcase's benchmark.
#pragma once

double cpuMs();
