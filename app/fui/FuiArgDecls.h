#pragma once

// The tools' arguments as their filters declare them, looked up through the filter registry, so
// that a tool's entry names an argument and takes its default, range and neutral value from the
// one declaration the engine parses with.
//
//   std::optional<FuiArgDecl> top = fuiArgDecl("hdr", "top");   // default 0.2, range 0..1

#include <optional>
#include <string>
#include <vector>

#include "app/fui/FuiTypes.h"

// The declaration of one argument; none when the filter or the argument is unknown.
std::optional<FuiArgDecl> fuiArgDecl(const std::string& filter, const std::string& arg);

// Every argument name an entry uses: its controls' and items', in order of first mention, then
// its choice argument.
std::vector<std::string> fuiArgNames(const FuiToolEntry& entry);

// The arguments the tool edits (its controls' and items', not the choice argument), each as its
// filter declares it. A name the filter does not declare is logged and left out.
std::vector<FuiArgDecl> fuiToolArgs(const FuiToolEntry& entry);
