#pragma once

// The edit's history: every step the stack has held since the photo opened, and how many of them
// the stack holds now. Undo leaves the later steps here, so that redo (or a jump forward) brings
// them back; a new change after an undo replaces them. Nothing else is kept: the history goes
// with the screen.
//
// The history follows the engine's stack rather than the calls that changed it, so that tools,
// undo, a restored edit and a continued one are all seen alike:
//
//   history.follow(engine.getRecipe());    // after every settled change
//   if (const ZrRecipeStep* next = history.redoStep()) engine.push(next->filter, next->args);
//
// stepLabel names a step for the history list ("Looks: Hollywood 80 %", "Crop 3:2").

#include <cstddef>
#include <vector>

#include <QString>

#include "engine/api/ZrRecipe.h"

class EditHistory {
public:
    // The stack as it is now: a prefix of the steps moves the position back and keeps the rest;
    // a stack that goes another way from some step on replaces the steps from there.
    void follow(const std::vector<ZrRecipeStep>& stack);

    const std::vector<ZrRecipeStep>& steps() const { return mSteps; }
    // How many of the steps the stack holds: 0 is the original photo.
    size_t position() const { return mPosition; }
    // The step that redo pushes, or null when nothing was undone.
    const ZrRecipeStep* redoStep() const { return mPosition < mSteps.size() ? &mSteps[mPosition] : nullptr; }

private:
    std::vector<ZrRecipeStep> mSteps;
    size_t mPosition = 0;
};

// The name of steps[index] for the history list, in the interface's language. imageAspect is the
// photo's width over its height, which tells a crop's ratio.
QString stepLabel(const std::vector<ZrRecipeStep>& steps, size_t index, double imageAspect);
