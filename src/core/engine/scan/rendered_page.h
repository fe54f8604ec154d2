#pragma once
// A page as the browser engine left it after its scripts ran (its document
// serialised) is stored without the things that would build it again when
// the copy is opened: <script> and <noscript> elements and the inline event
// handler attributes (onclick, onload, ...). The scripts already did their
// work; run again offline they would fetch what is not there and undo it,
// and a <noscript> text ("turn on JavaScript") was never shown.
//
// The serialised document is Unicode: the text comes as UTF-8, so the
// page's own character-set declarations go and one for UTF-8 is put first in
// its head.
#include <string>
#include <string_view>

namespace quarrow {

std::string ScriptFreeDocument(std::string_view html);

}  // namespace quarrow
