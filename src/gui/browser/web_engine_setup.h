#pragma once
// What the embedded browser engine needs before it starts.
namespace quarrow::gui {

// Sets the engine's environment before it starts; a value the user set
// stays as it is. The engine refuses to start as root with its sandbox on:
// when the program runs as root, switches the sandbox off and says so once
// on standard error. On Linux the engine shows page content to screen
// readers only with QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY set, so it is set.
void PrepareWebEngine();

}  // namespace quarrow::gui
