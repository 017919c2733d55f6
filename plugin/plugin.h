// plugin/plugin.h - the plug-in's entry into the host: attach, detach and the script.
#pragma once

void attachPlugin(void* module); // registers the script and the keyboard handler
void detachPlugin();             // unregisters both
[[noreturn]] void scriptMain();
void runMainPass(); // one pass of the script's loop
