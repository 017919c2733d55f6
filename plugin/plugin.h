// plugin/plugin.h - the script the plug-in registers with the host.
#pragma once

[[noreturn]] void scriptMain(); // the main loop: one pass after another, never returning
