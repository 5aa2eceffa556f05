// The header every GoogleTest binary is built with, precompiled once: what
// most tests include and is costly to parse (GoogleTest, nlohmann/json, the
// standard library's threads, times, files and containers).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
