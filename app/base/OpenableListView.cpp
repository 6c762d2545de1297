/*
 * Presents the rows of a list view to assistive tools as list items that can be pressed and
 * focused. A factory gives the view an OpenableListAccessible, which asks accessibleItem for a
 * row's object; that is created on first request, registered with QAccessible and cached by row
 * number. Model changes that would make those numbers stale empty the cache. A press on an item
 * goes through openItem, which emits the view's activated signal.
 */
#include "app/base/OpenableListView.h"

#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>

namespace {

// One row as an accessible object. It has no QObject of its own, so it must be registered by hand
// and reaches its view through a guarded pointer.
class ListItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ListItemAccessible(OpenableListView* view, const QModelIndex& index) : mView(view), mIndex(index) {}

    // An assistive tool may still hold the object after its row or view has gone; the methods that
    // read the row check this first.
    bool isValid() const override { return mView && mIndex.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return mView ? mView->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(mView); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        switch (kind) {
        case QAccessible::Name: {
            // The model's accessible text wins, and an empty one falls back to the text on
            // display.
            QString name = mIndex.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? mIndex.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return mIndex.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override {
        if (!isValid()) return {};
        QRect cell = mView->visualRect(mIndex);
        // visualRect is in viewport coordinates, while accessibility rectangles are in screen
        // coordinates.
        return QRect(mView->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = mView->selectionModel() && mView->selectionModel()->isSelected(mIndex);
        // The list keeps the keyboard focus, so a row counts as focused when it is the current one
        // and the view has focus.
        state.focused = mView->hasFocus() && mView->currentIndex() == QModelIndex(mIndex);
        state.invisible = !mView->isVisible();
        // A row scrolled out of the viewport remains in the tree and is only marked as offscreen.
        state.offscreen = !mView->viewport()->rect().intersects(mView->visualRect(mIndex));
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt finds the press and focus actions through this cast; without it the item would offer
        // none.
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void doAction(const QString& action) override {
        if (!isValid()) return;
        if (action == pressAction()) {
            mView->openItem(mIndex);
        } else if (action == setFocusAction()) {
            mView->scrollTo(mIndex);
            // Focus moves by making the row current and then focusing the view, which is what
            // state() reports as focused.
            mView->setCurrentIndex(mIndex);
            mView->setFocus(Qt::OtherFocusReason);
        }
    }

    int row() const { return mIndex.row(); }

private:
    QPointer<OpenableListView> mView;
    // A persistent index follows its row when others are inserted or removed, and becomes invalid
    // when the row itself goes.
    QPersistentModelIndex mIndex;
};

// Replaces the child widgets that QAccessibleWidget would report with the model's rows, so child
// numbers are row numbers.
class OpenableListAccessible : public QAccessibleWidget {
public:
    explicit OpenableListAccessible(OpenableListView* view) : QAccessibleWidget(view, QAccessible::List) {}

    int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? view()->accessibleItem(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        auto* item = dynamic_cast<const ListItemAccessible*>(child);
        // A child of another kind, or one whose row has gone, gets -1.
        return item && item->isValid() ? item->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates and indexAt expects viewport ones; a point on no
        // row gives null.
        QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? view()->accessibleItem(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? view()->accessibleItem(current.row()) : nullptr;
    }

private:
    OpenableListView* view() const { return static_cast<OpenableListView*>(widget()); }
};

QAccessibleInterface* openableListAccessible(const QString&, QObject* object) {
    // Returning null for other objects leaves them to the other accessibility factories.
    if (auto* view = qobject_cast<OpenableListView*>(object)) return new OpenableListAccessible(view);
    return nullptr;
}

// The initialiser installs the factory once, as a side effect of setting up this constant.
const bool gOpenableListAccessibleInstalled = [] {
    QAccessible::installFactory(openableListAccessible);
    return true;
}();

}  // namespace

OpenableListView::OpenableListView(QWidget* parent) : QListView(parent) { (void)gOpenableListAccessibleInstalled; }

OpenableListView::~OpenableListView() { forgetAccessibleItems(); }

void OpenableListView::setModel(QAbstractItemModel* model) {
    // Setting the same model again keeps the connections and the cached items.
    if (model == this->model()) return;
    for (const QMetaObject::Connection& connection : mModelConnections) disconnect(connection);
    mModelConnections.clear();
    // Cached items hold indexes into the old model, so they go before the view takes the new one.
    forgetAccessibleItems();
    QListView::setModel(model);
    if (!model) return;
    // Rows that move or go take their accessible objects with them.
    mModelConnections = {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &OpenableListView::forgetAccessibleItems),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &OpenableListView::forgetAccessibleItems),
        connect(model, &QAbstractItemModel::rowsInserted, this, &OpenableListView::forgetAccessibleItems),
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &OpenableListView::forgetAccessibleItems),
    };
}

// Returns the row's one registered object, creating it when first asked for, or null without a
// model or for a row out of range. QAccessible owns the object and the cache keeps only its id, so
// callers must not delete it.
QAccessibleInterface* OpenableListView::accessibleItem(int row) {
    auto found = mAccessibleItems.find(row);
    if (found != mAccessibleItems.end()) return QAccessible::accessibleInterface(found->second);
    if (!model() || row < 0 || row >= model()->rowCount()) return nullptr;
    auto* item = new ListItemAccessible(this, model()->index(row, 0, rootIndex()));
    mAccessibleItems[row] = QAccessible::registerAccessibleInterface(item);
    return item;
}

void OpenableListView::openItem(const QModelIndex& index) {
    scrollTo(index);
    setCurrentIndex(index);
    // The signal comes last, so its receivers already find the row current.
    emit activated(index);
}

void OpenableListView::forgetAccessibleItems() {
    // Deleting by id destroys the object and ends its registration; clearing the map alone would
    // leave both behind.
    for (const auto& [row, id] : mAccessibleItems) QAccessible::deleteAccessibleInterface(id);
    mAccessibleItems.clear();
}
