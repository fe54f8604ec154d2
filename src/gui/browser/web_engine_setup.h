#pragma once
// What the embedded browser engine needs before its first page is made.
namespace quarrow::gui {

// The engine refuses to start as root with its sandbox on: when the program
// runs as root, switches the sandbox off and says so once on standard error.
void PrepareWebEngine();

}  // namespace quarrow::gui
