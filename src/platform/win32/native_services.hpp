#pragma once

// The factories system_services.cpp assembles, for Windows.

#include "platform/win32_services.hpp"
