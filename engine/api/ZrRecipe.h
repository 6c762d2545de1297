#pragma once

// Edit recipes: an ordered list of filter pushes, as the command line applies them and the
// application exports them. The text form is JSON:
//
//     {"version": 1, "filters": [{"filter": "adjust", "args": {"contrast": 0.7}}, ...]}
//
// A bare list of step objects reads as version 1. "args" may be left out (no arguments).
// Argument values are numbers, or texts for the rare argument that carries one.
//
// Parsing never throws: a failure is a result with an error text that says where and why.
// These are plain functions of text so that they can be fed hostile input directly.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ZrFilterArgs.h"

struct ZrRecipeStep {
    std::string filter;
    ZrFilterArgsMap args;
    friend bool operator==(const ZrRecipeStep&, const ZrRecipeStep&) = default;
};

struct ZrRecipeParse {
    std::vector<ZrRecipeStep> steps;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

inline constexpr int kRecipeVersion = 1;

ZrRecipeParse parseRecipe(std::string_view text);

// The version-1 text of the steps, which parseRecipe reads back to the same steps.
std::string serializeRecipe(const std::vector<ZrRecipeStep>& steps);

// One filter as the command line names it: NAME or NAME:ARG=VALUE,ARG=VALUE... Names are
// letters, digits and '_'; values are decimal numbers; each argument name at most once.
ZrRecipeParse parseFilterFlag(std::string_view text);

// Checks one step against the filter registry: the filter exists, every argument is one the
// filter declares, every value is a finite number (for an integer argument a whole number of
// 32 bits, signed or unsigned, as colours are), and the filter accepts the arguments (a filter
// that refuses logs its own reason). Empty when all is well, else the problem.
std::string checkRecipeStep(const ZrRecipeStep& step);

// checkRecipeStep for each step; the first problem, prefixed with the step's position.
std::string checkRecipeSteps(const std::vector<ZrRecipeStep>& steps);
