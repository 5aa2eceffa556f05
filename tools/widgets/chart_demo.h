// tk_widgets --chart: the trend chart alone in a window (chart_demo.cpp).
#pragma once

#include <string>

// Runs the window until it is closed; `png` is where Ctrl+S saves the chart.
int runChart(bool dark, const std::string& png);
