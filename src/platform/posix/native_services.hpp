#pragma once

// The factories system_services.cpp assembles, for POSIX systems.

#include "platform/posix_services.hpp"
