#include "app/library/SavedViewController.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <limits>

#include <opencv2/core/mat.hpp>

#include "app/base/Color.h"
#include "app/base/Dim.h"
#include "app/base/DlgAsk.h"
#include "app/base/DlgMessage.h"
#include "app/base/ErrorLog.h"
#include "app/base/Touchable.h"
#include "app/edit/RecipeFile.h"
#include "app/library/FileNames.h"
#include "engine/io/ZrImageIO.h"

namespace {

constexpr int kButtonSide = 56;
constexpr int kCaptionHeight = 40;
constexpr int kCaptionTop = 7;
constexpr int kFontPoints = 20;
constexpr int kLocationMargin = 6;

// The saved photo at its own size: its longer side is no cap.
constexpr int kFullSize = std::numeric_limits<int>::max();

// The photo upright with its longer side at most maxSide; empty when it cannot be read.
cv::Mat decodeUpright(const std::string& path, int maxSide, std::string* reason) {
    if (maxSide == kFullSize) {
        ZrMetadata metadata;
        cv::Mat bgra;
        return loadOrientedImage(path, metadata, bgra, maxSide, reason) ? bgra : cv::Mat();
    }
    ZrThumbnail reduced;
    return loadOrientedThumbnail(path, maxSide, reduced, reason) ? reduced.bgra : cv::Mat();
}

// B, G, R, A bytes are ARGB32 words here; the image keeps the buffer alive.
QImage imageOf(const cv::Mat& bgra) {
    if (bgra.empty() || bgra.type() != CV_8UC4) return {};
    auto* owner = new cv::Mat(bgra);
    return QImage(owner->data, owner->cols, owner->rows, static_cast<qsizetype>(owner->step), QImage::Format_ARGB32,
                  [](void* mat) { delete static_cast<cv::Mat*>(mat); }, owner);
}

// The button shows an image and no text, so the accessible name is what a screen reader has to
// announce.
TouchableImageView* makeButton(const QString& asset, const QString& name, QWidget* parent) {
    auto* button = new TouchableImageView(asset, kButtonSide, parent);
    button->setAccessibleName(name);
    button->cornerRadius = Dim::cornerRadius;
    button->normalBackgroundColor = Color::black.qcolor();
    button->touchedBackgroundColor = Color::touched.qcolor();
    return button;
}

}  // namespace

SavedViewController::SavedViewController(QWidget* parent) : BaseViewController(parent) {
    setAccessibleName(qtTrId("a11y_saved_photo"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Color::background.qcolor());
    setPalette(palette);
    mBottomContainer = new QWidget(this);
    mButtonsContainer = new QWidget(mBottomContainer);
    text = new QLabel(qtTrId("saved"), mBottomContainer);
    QFont font = text->font();
    font.setPointSize(kFontPoints);
    text->setFont(font);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet("color: white;");
    deleteButton = makeButton("delete", qtTrId("a11y_delete"), mButtonsContainer);
    shareButton = makeButton("share", qtTrId("a11y_share"), mButtonsContainer);
    recipeButton = makeButton("recipe", qtTrId("a11y_export_recipe"), mButtonsContainer);
    recipeButton->setToolTip(qtTrId("tip_export_recipe"));
    doneButton = makeButton("done", qtTrId("a11y_done"), mButtonsContainer);
    connect(recipeButton, &TouchableImageView::clicked, this, &SavedViewController::onExportRecipe);
    auto* exportShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    exportShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(exportShortcut, &QShortcut::activated, this, &SavedViewController::onExportRecipe);
    connect(deleteButton, &TouchableImageView::clicked, this, &SavedViewController::onDelete);
    connect(shareButton, &TouchableImageView::clicked, this, &SavedViewController::onShare);
    connect(doneButton, &TouchableImageView::clicked, this, &SavedViewController::onDone);

    mShareMenu = new QMenu(this);
    mShareMenu->addAction(qtTrId("share_copy"), this, &SavedViewController::copyImage);
    mShareMenu->addAction(qtTrId("share_open"), this, &SavedViewController::openWithDefaultApplication);
    mShareMenu->addAction(qtTrId("share_show"), this, &SavedViewController::showInFileManager);
    mLocationBar = new QWidget(this);
    location = new QLabel(mLocationBar);
    location->setStyleSheet("color: white;");
    location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    showFolderButton = new QPushButton(qtTrId("saved_show_folder"), mLocationBar);
    showFolderButton->setAccessibleName(qtTrId("saved_show_folder"));
    connect(showFolderButton, &QPushButton::clicked, this, &SavedViewController::showInFileManager);
    auto* locationLayout = new QHBoxLayout(mLocationBar);
    locationLayout->setContentsMargins(kLocationMargin, kLocationMargin, kLocationMargin, kLocationMargin);
    locationLayout->addWidget(location, 1);
    locationLayout->addWidget(showFolderButton);
    setupBusyOverlay(0, 0);
}

void SavedViewController::present(const QString& path, std::optional<std::vector<ZrRecipeStep>> recipe) {
    mPath = path;
    mRecipe = std::move(recipe);
    recipeButton->setEnabled(mRecipe.has_value());
    QFileInfo file(path);
    mLocationText = qtTrId("saved_location").arg(displayFileName(file.fileName()), displayFileName(file.absolutePath()));
    location->setAccessibleName(mLocationText);
    location->setToolTip(mLocationText);
    mImage = QImage();
    if (!QFileInfo::exists(path)) QTimer::singleShot(0, this, &SavedViewController::finished);
    QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1920, 1080);
    decode(std::max(screen.width(), screen.height()), [this](const QImage& image) {
        mImage = image;
        update();
    });
    layoutScreen();
    update();
    doneButton->setFocus();
}

// Through the engine's codecs (HEIC too, which Qt does not read here), upright, off the GUI
// thread; done runs on it with the image, unless the screen has gone or shows another photo.
void SavedViewController::decode(int maxSide, std::function<void(const QImage&)> done) {
    const int generation = ++mDecodes;
    const std::string path = encodeFileName(mPath).toStdString();
    QPointer<SavedViewController> self(this);
    QThreadPool::globalInstance()->start([self, generation, path, maxSide, done = std::move(done)] {
        std::string reason;
        cv::Mat bgra = decodeUpright(path, maxSide, &reason);
        if (bgra.empty()) errorLog("SavedViewController", "cannot read " + path + ": " + reason);
        QImage image = imageOf(bgra);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, image, done] {
                if (self && self->mDecodes == generation) done(image);
            },
            Qt::QueuedConnection);
    });
}

void SavedViewController::onShare() {
    mShareMenu->popup(shareButton->mapToGlobal(QPoint(0, 0)));
}

void SavedViewController::copyImage() {
    busyOn();
    decode(kFullSize, [this](const QImage& full) {
        busyOff();
        if (!full.isNull()) QGuiApplication::clipboard()->setImage(full);
    });
}

void SavedViewController::openWithDefaultApplication() {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(mPath)) && !mDlg)
        mDlg = DlgMessage::show(this, this, qtTrId("msg_err_share_open"), {});
}

// Through the desktop's file manager interface, which selects the file; a desktop without one
// gets the folder opened.
void SavedViewController::showInFileManager() {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(mPath).toString()} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage) return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(mPath).absolutePath())) && !mDlg)
        mDlg = DlgMessage::show(this, this, qtTrId("msg_err_share_show"), {});
}

// Asks first, then moves the file to the trash. Leaving the screen and showing the error are both
// posted to the event loop, so the dialog's answer handler has returned before either happens.
void SavedViewController::onDelete() {
    if (mDlg) return;
    mDlg = DlgAsk::show(this, this, qtTrId("msg_delete_photo"), [this](bool yes) {
        if (!yes) return;
        QFile file(mPath);
        if (file.moveToTrash()) {
            QTimer::singleShot(0, this, &SavedViewController::finished);
            return;
        }
        errorLog("SavedViewController", "deleteAssets " + file.errorString().toStdString());
        QTimer::singleShot(0, this, [this] { showAlert(qtTrId("msg_err_delete")); });
    });
}

void SavedViewController::onDone() {
    emit finished();
}

void SavedViewController::onExportRecipe() {
    // The button and the shortcut both lead here, so a second press must not open another dialog
    // over the first.
    if (mDlg || mExportDialog || !mRecipe) return;
    mExportDialog = openRecipeDialog(this, QFileInfo(mPath).absolutePath(),
                                     [this](const QString& chosen) { exportRecipe(chosen); });
}

// Returns whether the recipe was written. A failure is shown as a message unless another dialog is
// already open, so callers should use the result and not rely on the message.
bool SavedViewController::exportRecipe(const QString& path) {
    if (mRecipe && writeRecipeFile(path, *mRecipe)) return true;
    if (!mDlg) mDlg = DlgMessage::show(this, this, qtTrId("msg_err_recipe_export"), {});
    return false;
}

void SavedViewController::dismissDlg() {
    if (!mDlg) return;
    // Hidden at once but deleted later, since this may be called from the dialog's own handler.
    // Clearing mDlg now lets the next question open without waiting for the deletion.
    mDlg->hide();
    mDlg->deleteLater();
    mDlg = nullptr;
    doneButton->setFocus();
}

// Escape closes an open question (as its "no") before it leaves the screen.
void SavedViewController::goBack() {
    if (auto* question = qobject_cast<DlgAsk*>(mDlg))
        question->onNo();
    else
        onDone();
}

void SavedViewController::keyPressEvent(QKeyEvent* event) {
    // With a dialog open, the key goes to the base class instead of being consumed here.
    if (event->key() == Qt::Key_Delete && !mDlg) {
        onDelete();
        return;
    }
    BaseViewController::keyPressEvent(event);
}

void SavedViewController::resizeEvent(QResizeEvent* event) {
    BaseViewController::resizeEvent(event);
    layoutScreen();
}

// Portrait: the panel below the photo with the caption over a row of buttons. Landscape: the
// panel at the right with the buttons in a column, no caption. The buttons stand half a button
// apart, the first and the last at the container's ends.
void SavedViewController::layoutScreen() {
    int barHeight = mLocationBar->sizeHint().height();
    mLocationBar->setGeometry(0, 0, width(), barHeight);
    // The folder may be long: its middle gives way before the button does.
    int room = std::max(0, width() - showFolderButton->sizeHint().width() - 4 * kLocationMargin);
    location->setText(location->fontMetrics().elidedText(mLocationText, Qt::ElideMiddle, room));
    bool landscape = height() < width();
    text->setVisible(!landscape);
    QSize b = shareButton->sizeHint();
    TouchableImageView* buttons[] = {deleteButton, shareButton, recipeButton, doneButton};
    const int count = int(std::size(buttons));
    auto span = [count](int side) { return count * side + (count - 1) * side / 2; };
    if (landscape) {
        int panelWidth = int(1.5 * b.width());
        mBottomContainer->setGeometry(width() - panelWidth, barHeight, panelWidth, height() - barHeight);
        int containerHeight = span(b.height());
        mButtonsContainer->setGeometry(0, (height() - barHeight - containerHeight) / 2, panelWidth, containerHeight);
        int x = (panelWidth - b.width()) / 2;
        for (int i = 0; i < count; ++i)
            buttons[i]->setGeometry(x, (containerHeight - b.height()) * i / (count - 1), b.width(), b.height());
    } else {
        int panelHeight = int(1.5 * b.height()) + kCaptionHeight;
        mBottomContainer->setGeometry(0, height() - panelHeight, width(), panelHeight);
        text->setGeometry(0, kCaptionTop, width(), kCaptionHeight);
        int containerWidth = span(b.width());
        int containerHeight = int(1.5 * b.height());
        mButtonsContainer->setGeometry((width() - containerWidth) / 2, panelHeight - containerHeight, containerWidth,
                                       containerHeight);
        int y = (containerHeight - b.height()) / 2;
        for (int i = 0; i < count; ++i)
            buttons[i]->setGeometry((containerWidth - b.width()) * i / (count - 1), y, b.width(), b.height());
    }
}

QRect SavedViewController::imageArea() const {
    QRect panel = mBottomContainer->geometry();
    int top = mLocationBar->geometry().bottom() + 1;
    return height() < width() ? QRect(0, top, panel.left(), height() - top) : QRect(0, top, width(), panel.top() - top);
}

void SavedViewController::paintEvent(QPaintEvent* event) {
    BaseViewController::paintEvent(event);
    // A photo that could not be decoded leaves just the background, and the buttons keep working.
    if (mImage.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect area = imageArea();
    // Fits the photo into the area and centres it, enlarging a small one too: 1920 x 1280 in an
    // area of 1000 x 800 is drawn at 1000 x 666.
    QSize fitted = mImage.size().scaled(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(area.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted), mImage);
}
