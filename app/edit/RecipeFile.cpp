/*
 * Saves recipe steps as a text file and opens the dialog that picks its path; the two are
 * independent, and the caller joins them through the chosen callback.
 */
#include "app/edit/RecipeFile.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

#include "app/base/ErrorLog.h"

bool writeRecipeFile(const QString& path, const std::vector<ZrRecipeStep>& steps, QString* error) {
    QSaveFile file(path);
    QByteArray text = QByteArray::fromStdString(serializeRecipe(steps)) + '\n';
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed open, a
    // short write or a failed commit leaves an existing recipe as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error) *error = file.errorString();
        errorLog("RecipeFile", "Cannot write recipe " + QFile::encodeName(path).toStdString() + ": " +
                                   file.errorString().toStdString());
        return false;
    }
    return true;
}

QFileDialog* openRecipeDialog(QWidget* parent, const QString& folder, std::function<void(const QString&)> chosen) {
    QString start = QDir(folder).exists() ? folder : QDir::homePath();
    auto* dialog = new QFileDialog(parent, qtTrId("export_recipe_title"),
                                   start + '/' + qtTrId("app_name_condensed") + ".json", qtTrId("export_recipe_filter"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // With parent as the context, chosen is not called once parent is destroyed.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, std::move(chosen));
    // Returns at once; the choice arrives later through the signal.
    dialog->open();
    return dialog;
}
