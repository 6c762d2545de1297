#include "app/base/GridProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include "app/base/OpenableListView.h"
#include "app/base/Trace.h"

namespace {

constexpr int kFrameMs = 16;
constexpr double kRowLineMs = 50;
constexpr int kLookForGridMs = 20;
// Once found, only whether the grid was given another model.
constexpr int kWatchModelMs = 200;
constexpr int kDefaultScrollStep = 40;
constexpr int kDefaultScrollFrames = 600;
// Rows of the viewport searched for its first cell: the top row of cells, with its spacing.
constexpr int kFirstCellSearchHeight = 600;

bool showsPicture(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QImage: return !value.value<QImage>().isNull();
        case QMetaType::QPixmap: return !value.value<QPixmap>().isNull();
        case QMetaType::QIcon: return !value.value<QIcon>().isNull();
        default: return false;
    }
}

// The cells the viewport shows, in row order: the first one found from the top left, then its
// neighbours in both directions while their cells still meet the viewport.
std::vector<QModelIndex> cellsOnScreen(QAbstractItemView* view) {
    std::vector<QModelIndex> cells;
    QAbstractItemModel* model = view->model();
    const QRect area = view->viewport()->rect();
    QModelIndex first;
    for (int y = 0; y < std::min(area.height(), kFirstCellSearchHeight) && !first.isValid(); y += 4)
        for (int x = 0; x < area.width() && !first.isValid(); x += 8) first = view->indexAt({x, y});
    if (!first.isValid()) return cells;
    auto cell = [&](int row) { return model->index(row, 0, view->rootIndex()); };
    int row = first.row();
    while (row > 0 && view->visualRect(cell(row - 1)).intersects(area)) --row;
    for (int rows = model->rowCount(view->rootIndex()); row < rows; ++row) {
        QModelIndex index = cell(row);
        QRect rect = view->visualRect(index);
        if (rect.top() > area.bottom()) break;
        if (rect.intersects(area)) cells.push_back(index);
    }
    return cells;
}

double percentile(const std::vector<double>& sorted, double fraction) {
    return sorted.empty() ? 0 : sorted[size_t(fraction * double(sorted.size() - 1) + 0.5)];
}

class GridProbe : public QObject {
    Q_OBJECT

public:
    explicit GridProbe(QObject* library) : QObject(qApp) {
        // By name: the library's signals belong to a layer above this one.
        auto listen = [&](const char* signal, const char* signature, const char* slot) {
            if (!library || library->metaObject()->indexOfSignal(signature) < 0) return;
            connect(library, signal, this, slot);
            mSignals += " " + QString::fromLatin1(signature).section('(', 0, 0);
        };
        listen(SIGNAL(loaded()), "loaded()", SLOT(libraryLoaded()));
        listen(SIGNAL(scanProgress(int, int)), "scanProgress(int,int)", SLOT(scanProgressed(int, int)));
        trace("library", "library signals" + mSignals);
        connect(&mLookForGrid, &QTimer::timeout, this, &GridProbe::lookForGrid);
        mLookForGrid.start(kLookForGridMs);
        mRowLine.setSingleShot(true);
        connect(&mRowLine, &QTimer::timeout, this, &GridProbe::writeRows);
        mFrameTick.setSingleShot(true);
        mFrameTick.setTimerType(Qt::PreciseTimer);
        connect(&mFrameTick, &QTimer::timeout, this, &GridProbe::scrollFrame);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !mFull && mView && watched == mView->viewport() &&
            everyCellShowsPicture()) {
            mFull = true;
            // Posted behind the paint, so that the line follows the frame that showed them.
            QTimer::singleShot(0, this, [this] {
                trace("library", QString("grid full %1").arg(mView ? mView->model()->rowCount() : 0));
                startScrolling();
            });
        }
        return false;
    }

private slots:
    void libraryLoaded() { trace("library", "library loaded"); }

    void scanProgressed(int done, int total) {
        if (done < total) return;
        trace("library", QString("library scanned %1").arg(total));
    }

private:
    void lookForGrid() {
        if (!mView) {
            const QString gridName = qtTrId("a11y_grid");
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* view = qobject_cast<OpenableListView*>(widget);
                if (view && view->accessibleName() == gridName) {
                    mView = view;
                    view->viewport()->installEventFilter(this);
                    mLookForGrid.setInterval(kWatchModelMs);
                    break;
                }
            }
        }
        if (mView && mView->model() != mModel) watch(mView->model());
    }

    void watch(QAbstractItemModel* model) {
        if (mModel) disconnect(mModel, nullptr, this, nullptr);
        mModel = model;
        if (!model) return;
        for (auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, change, this, &GridProbe::rowsChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &GridProbe::rowsChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &GridProbe::rowsChanged);
        rowsChanged();
    }

    void rowsChanged() {
        if (!mModel) return;
        mLastChangeMs = traceClockMs();
        if (mRowLine.isActive()) return;
        double sinceLine = mLastChangeMs - mLastLineMs;
        if (sinceLine >= kRowLineMs) writeRows();
        else mRowLine.start(int(kRowLineMs - sinceLine) + 1);
    }

    void writeRows() {
        if (!mModel) return;
        int rows = mModel->rowCount();
        if (rows == mWrittenRows) return;
        mWrittenRows = rows;
        mLastLineMs = traceClockMs();
        trace("library", QString("grid rows %1").arg(rows), mLastChangeMs);
    }

    bool everyCellShowsPicture() {
        std::vector<QModelIndex> cells = cellsOnScreen(mView);
        return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const QModelIndex& cell) {
            return showsPicture(cell.data(Qt::DecorationRole));
        });
    }

    void startScrolling() {
        if (!traceEnabled("scroll") || !mView) return;
        mStep = kDefaultScrollStep;
        mFrameCount = kDefaultScrollFrames;
        if (const char* setting = std::getenv("TESSEL_TRACE_SCROLL"))
            std::sscanf(setting, "%d,%d", &mStep, &mFrameCount);
        mStep = std::max(1, mStep);
        mFrameCount = std::max(1, mFrameCount);
        QScrollBar* bar = mView->verticalScrollBar();
        mDirection = bar->value() > (bar->minimum() + bar->maximum()) / 2 ? -1 : 1;
        scheduleFrame(traceClockMs() + kFrameMs);
    }

    void scheduleFrame(double due) {
        mDueMs = due;
        mFrameTick.start(std::max(0, int(due - traceClockMs())));
    }

    void scrollFrame() {
        if (!mView) return;
        const double begin = std::min(traceClockMs(), mDueMs);
        QScrollBar* bar = mView->verticalScrollBar();
        if ((mDirection < 0 && bar->value() <= bar->minimum()) || (mDirection > 0 && bar->value() >= bar->maximum()))
            mDirection = -mDirection;
        bar->setValue(bar->value() + mDirection * mStep);
        mView->viewport()->repaint();
        const double end = traceClockMs();
        mFrames.push_back(end - begin);
        if (int(mFrames.size()) < mFrameCount) {
            scheduleFrame(std::max(mDueMs + kFrameMs, end));
            return;
        }
        std::vector<double> sorted = mFrames;
        std::sort(sorted.begin(), sorted.end());
        trace("scroll", QString("scroll frames %1 p50 %2 p95 %3 max %4")
                            .arg(sorted.size())
                            .arg(percentile(sorted, 0.5), 0, 'f', 2)
                            .arg(percentile(sorted, 0.95), 0, 'f', 2)
                            .arg(sorted.back(), 0, 'f', 2));
    }

    QString mSignals;
    QTimer mLookForGrid;
    QPointer<QAbstractItemView> mView;
    QPointer<QAbstractItemModel> mModel;
    bool mFull = false;

    QTimer mRowLine;
    double mLastChangeMs = 0;
    double mLastLineMs = -kRowLineMs;
    int mWrittenRows = -1;

    QTimer mFrameTick;
    int mStep = kDefaultScrollStep;
    int mFrameCount = kDefaultScrollFrames;
    int mDirection = 1;
    double mDueMs = 0;
    std::vector<double> mFrames;
};

}  // namespace

void installGridProbe(QObject* library) {
    if (!traceEnabled("library") && !traceEnabled("scroll")) return;
    new GridProbe(library);
}

#include "GridProbe.moc"
