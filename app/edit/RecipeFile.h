#pragma once

// An edit written out as a recipe file (the JSON `tessel apply --recipe` reads), and the file
// dialog that asks where, shared by the editing screen (Ctrl+E) and the saved screen.

#include <functional>
#include <vector>

#include <QString>

#include "engine/api/ZrRecipe.h"

class QFileDialog;
class QWidget;

// Writes the steps atomically; false with the system's reason (and a log line) on failure.
bool writeRecipeFile(const QString& path, const std::vector<ZrRecipeStep>& steps, QString* error = nullptr);

// A save dialog over parent for a ".json" recipe, starting in folder (the home folder when it
// does not exist); chosen runs with the path the user accepts. The dialog deletes itself.
QFileDialog* openRecipeDialog(QWidget* parent, const QString& folder, std::function<void(const QString&)> chosen);
