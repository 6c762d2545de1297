#pragma once

// A list view whose items assistive technology can open, not only select: each item is a list
// item with the actions Press (what a click or Enter does: the view's activated signal) and
// SetFocus. Qt's own item accessibles only toggle the selection, which opens nothing.

#include <map>
#include <vector>

#include <QAccessible>
#include <QListView>

class OpenableListView : public QListView {
    Q_OBJECT

public:
    explicit OpenableListView(QWidget* parent = nullptr);
    ~OpenableListView() override;

    void setModel(QAbstractItemModel* model) override;

    // The accessible object of the item in row (column 0), made once until the rows change.
    QAccessibleInterface* accessibleItem(int row);
    // What a click does: the item becomes current and is activated.
    void openItem(const QModelIndex& index);

private:
    void forgetAccessibleItems();

    std::map<int, QAccessible::Id> mAccessibleItems;
    std::vector<QMetaObject::Connection> mModelConnections;
};
