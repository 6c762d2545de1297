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
// More filters than an edit ever stacks; a longer recipe is refused as it is read.
inline constexpr size_t kMaxRecipeFilters = 1000;

ZrRecipeParse parseRecipe(std::string_view text);

// The version-1 text of the steps, which parseRecipe reads back to the same steps.
std::string serializeRecipe(const std::vector<ZrRecipeStep>& steps);

// One filter as the command line names it: NAME or NAME:ARG=VALUE,ARG=VALUE... Names are
// letters, digits and '_'; the filter must exist; values are decimal numbers or names (kept as
// texts for resolveRecipeStep); each argument name at most once.
ZrRecipeParse parseFilterFlag(std::string_view text);

// The step as a --filter flag that parseFilterFlag reads back to it: a look or an effect by its
// name where the name can be typed there (lut:name=Hollywood,val=0.8), else by number.
std::string filterFlagText(const ZrRecipeStep& step);

// Checks one step against the filter registry and the filter's declarations, and turns names
// into the numbers they stand for (a look's name given for "id" or under "name" becomes its
// id, so that a written recipe keeps ids): the filter exists, every argument is one the filter
// declares, every value is a finite number in the declared range (for an integer argument a
// whole number of 32 bits, unsigned for colours), and the filter's own rules accept the
// arguments. Empty when all is well, else the problem naming the allowed values and, for a
// mistyped name, the nearest names.
std::string resolveRecipeStep(ZrRecipeStep& step);
// resolveRecipeStep on a copy.
std::string checkRecipeStep(const ZrRecipeStep& step);

// resolveRecipeStep for each step; the first problem, prefixed with the step's position.
std::string resolveRecipeSteps(std::vector<ZrRecipeStep>& steps);
std::string checkRecipeSteps(const std::vector<ZrRecipeStep>& steps);
