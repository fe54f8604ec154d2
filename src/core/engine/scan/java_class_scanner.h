#pragma once
// Links of a Java class file: the classes of the default package it loads
// and the file names among its text constants. Only the constant pool is
// read; a damaged or cut file yields what was read before the damage.
#include "engine/scan/found_link.h"

#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

struct TJavaClassNames {
    std::vector<std::string> Classes;  // class names to load, sorted, without duplicates
    std::vector<std::string> Files;    // file names to load, in pool order
};

// Reads the names out of the constant pool. Nothing when the data does not
// begin with the class-file magic CA FE BA BE.
TJavaClassNames ReadJavaClassNames(std::string_view data);

// The links of a class file at the address of context: each class becomes a
// class file beside it (made like an applet's class), each file name a page
// link resolved against the class's folder or, with a leading "/", its host.
std::vector<TFoundLink> ParseJavaClass(std::string_view data, const TPageContext& context, int pageLev);

}  // namespace quarrow
