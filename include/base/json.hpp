#pragma once

#include <nlohmann/json.hpp>

namespace dorvex {

// JSON with members kept in insertion order: what the shell writes keeps the order its formats give.
using json = nlohmann::ordered_json;

} // namespace dorvex
