#pragma once
// Plug-in libraries: every "*.so" in the folder "plug-ins" of the data
// directory, checked in a child process (shell/plugin_probe.h), then loaded
// into this process in name order and started with QWPInit; QWPDone when the
// main window goes; the libraries themselves are released at process end.
// A folder or library that another user owns or can write to is refused
// (shell/plugin_files.h), and so is a library that changed while it was
// being checked.
// The entry points and the settings record are given to plug-in writers in
// include/quarrow/plugin.h.

#include <functional>
#include <string>
#include <vector>

namespace quarrow {

class TQueueManager;

// Receives one line for the window's log for each library that was skipped
// or whose entry point failed.
using PluginLog = std::function<void(const std::string& line)>;

// Called once during main-window creation, after the engine exists. No
// "plug-ins" folder: nothing is loaded and nothing logged. A folder that is
// refused: one line, and nothing is loaded. application is
// handed on to plug-ins as it is (the program's QCoreApplication).
void LoadPlugins(const std::string& dataDir, void* application, TQueueManager* engine, const PluginLog& log);

// Called first in main-window destruction: QWPDone of every plug-in that has
// one, in load order, once each. An error raised by one ends the round.
void UnloadPlugins(const PluginLog& log);

// Unloads every library in load order and empties the list. Runs by itself at
// process end; tests call it to start again.
void FreePlugins();

// The libraries kept, as full paths in load order.
std::vector<std::string> LoadedPlugins();

// For tests: called with a library's path after the checking program has
// looked at it and before it is loaded here. An empty function removes it.
void SetPluginCheckedHook(std::function<void(const std::string& path)> hook);

}  // namespace quarrow
