// host/natives.h - one wrapper per game native the plug-in calls, declared from the native list.
#pragma once
#include "host/native_list.h"

#define QUILLON_NATIVE_WRAPPER(name, hash, Result, params) Result name params;
QUILLON_NATIVES(QUILLON_NATIVE_WRAPPER)
#undef QUILLON_NATIVE_WRAPPER
