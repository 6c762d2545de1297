#pragma once

// The album chooser, shown over the grid: all photos first, then every album holding photos in
// title order, each row with its photo count; its own bottom bar (arrow "down") with the title
// of the collection the grid shows.
//
// albumChosen(id) when a row is picked (click, Enter, or the row's Press action over AT-SPI); closed() when the bottom bar is tapped
// or Escape pressed, leaving the grid's collection as it was.

#include <vector>

#include "app/base/BaseViewController.h"
#include "app/library/PhotoLibrary.h"

class MainBottomBar;
class OpenableListView;
class QStandardItemModel;

class AlbumsViewController : public BaseViewController {
    Q_OBJECT

public:
    AlbumsViewController(PhotoLibrary& library, QWidget* parent = nullptr);

    // Builds the list again (once per presentation) for the collection the grid shows.
    void present(const QString& currentAlbum);

    OpenableListView* table() const { return mTable; }
    MainBottomBar* bottomBar() const { return mBottomBar; }
    const std::vector<Album>& albums() const { return mAlbums; }

signals:
    void albumChosen(const QString& albumId);
    void closed();

protected:
    void goBack() override;

private:
    void select(int row);

    PhotoLibrary& mLibrary;
    MainBottomBar* mBottomBar = nullptr;
    OpenableListView* mTable = nullptr;
    QStandardItemModel* mRows = nullptr;
    std::vector<Album> mAlbums;
};
