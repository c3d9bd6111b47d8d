/*
 * Runs camera pictures in windows placed inside an owner widget. A VideoStream keeps the owner,
 * rectangle and visible flag, and drives a VideoCapture obtained from a replaceable maker, with Qt
 * Multimedia as the default. An owner must be set before Start, which opens the capture and then
 * attaches, places, shows and runs it; Stop takes these steps back. Frames reach the picture
 * window through its video sink, and the window repaints with the latest one. VideoList applies
 * calls to its streams and reads or writes their titles and devices.
 */
#include "VideoStream.h"

#include "UItem.h"
#include "UiText.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace {

// The window a camera's picture is drawn in: the last frame, stretched to the window.
class VideoPicture : public QWidget {
public:
    VideoPicture() {
        setObjectName("VideoPicture");
        // Qt does not clear the background for an opaque widget, so paintEvent has to fill the
        // whole rectangle in both of its branches.
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            frame_ = frame;
            // update only schedules a repaint. Frames that arrive before it replace each other,
            // and just the last is converted and drawn.
            update();
        });
    }
    QVideoSink* Sink() { return &sink_; }
    QSize FrameSize() const { return frame_.isValid() ? frame_.size() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QImage image = frame_.isValid() ? frame_.toImage() : QImage();
        if (image.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), image);
    }

private:
    QVideoSink sink_;
    QVideoFrame frame_;
};

// The camera inputs' ids and names are Qt's; an id is what the settings keep as "DevicePath".
class QtVideoCapture : public VideoCapture {
public:
    ~QtVideoCapture() override { Close(); }

    bool Open(const UString& device) override {
        Close();
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        const QByteArray id = ToQString(device).toUtf8();
        // Inputs without an id are passed over even when the first camera is asked for. Ids are
        // compared as UTF-8 bytes, matching how EnumerateCameraInputs turns them into text.
        const auto found = std::find_if(inputs.begin(), inputs.end(), [&](const QCameraDevice& input) {
            return !input.id().isEmpty() && (id.isEmpty() || input.id() == id);
        });
        if (found == inputs.end()) return false;
        camera_ = std::make_unique<QCamera>(*found);
        window_ = new VideoPicture;
        window_->hide();
        session_ = std::make_unique<QMediaCaptureSession>();
        session_->setCamera(camera_.get());
        session_->setVideoSink(window_->Sink());
        return true;
    }
    // The session goes first because it points to both the camera and the window's sink. The
    // QPointer turns null once the window is deleted, here or by its owner, so a second Close does
    // nothing.
    void Close() override {
        if (camera_) camera_->stop();
        session_.reset();
        camera_.reset();
        delete window_.data();
    }
    void SetParent(QWidget* owner) override {
        if (window_) window_->setParent(owner);
    }
    void SetRect(const QRect& rect) override {
        if (window_) window_->setGeometry(rect);
    }
    void SetShown(bool shown) override {
        if (!window_) return;
        window_->setVisible(shown);
        if (shown) window_->raise();
    }
    bool Run() override {
        if (!camera_) return false;
        camera_->start();
        // Reflects the error state right after start; the frames themselves come later through the
        // sink.
        return camera_->error() == QCamera::NoError;
    }
    void Halt() override {
        if (camera_) camera_->stop();
    }
    // Prefers the size of a frame actually received. Until one arrives, the camera format's
    // resolution stands in, and that may be empty too.
    QSize PictureSize() const override {
        if (window_ != nullptr) {
            const QSize shown = window_->FrameSize();
            if (shown.isValid() && !shown.isEmpty()) return shown;
        }
        return camera_ ? camera_->cameraFormat().resolution() : QSize();
    }
    QWidget* Window() const override { return window_.data(); }

private:
    // Once put into its owner the window goes with it: the owner may be gone before the stream.
    QPointer<VideoPicture> window_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QMediaCaptureSession> session_;
};

// An empty maker makes MakeCapture fall back to QtVideoCapture. A change affects only captures
// created afterwards.
VideoCaptureMaker& Maker() {
    static VideoCaptureMaker maker;
    return maker;
}

std::unique_ptr<VideoCapture> MakeCapture() {
    if (Maker()) return Maker()();
    return std::make_unique<QtVideoCapture>();
}

} // namespace

void VideoStream::SetCaptureMaker(VideoCaptureMaker maker) {
    Maker() = std::move(maker);
}

VideoStream::VideoStream() = default;

VideoStream::~VideoStream() {
    Stop();
}

QWidget* VideoStream::Window() const {
    return running_ && capture_ ? capture_->Window() : nullptr;
}

bool VideoStream::Start(bool show) {
    // A stream that starts is shown as asked too: the main window starts its streams to show them.
    visible_ = show;
    if (running_) {
        SetVisible(show);
        return true;
    }
    if (owner_ == nullptr) return false;
    capture_ = MakeCapture();
    if (!capture_ || !capture_->Open(Device)) {
        // A camera unplugged since it was chosen is not there by its id: the stream stays stopped.
        Release();
        return false;
    }
    running_ = true;
    Attach();
    // Not simply true: Attach calls Stop when the camera will not run, which clears running_.
    return running_;
}

// Shared by Start and by SetOwner after a move, so it relies on an opened capture and on owner_
// already being the new owner.
void VideoStream::Attach() {
    if (!running_ || owner_ == nullptr) return;
    capture_->SetParent(owner_);
    if (rect_.width() != 0 && rect_.height() != 0) capture_->SetRect(rect_);
    capture_->SetShown(visible_);
    if (!capture_->Run()) Stop();
}

void VideoStream::Release() {
    if (capture_) capture_->Close();
    capture_.reset();
}

// Hides the window and takes it out of the owner before releasing. If the owner has been
// destroyed, owner_ is null and that part is skipped.
void VideoStream::Stop() {
    if (!running_) return;
    capture_->Halt();
    if (owner_ != nullptr) {
        capture_->SetShown(false);
        capture_->SetParent(nullptr);
    }
    Release();
    running_ = false;
    visible_ = false;
}

void VideoStream::SetVisible(bool show) {
    visible_ = show;
    if (running_) capture_->SetShown(show);
}

void VideoStream::SetOwner(QWidget* owner) {
    if (owner == owner_) return;
    if (running_) {
        if (owner == nullptr) {
            Stop();
        } else {
            // Moving to another owner keeps the capture open and only halts and detaches it. Since
            // visible_ is cleared, Attach restarts the picture hidden, and SetVisible has to show
            // it again.
            capture_->Halt();
            capture_->SetShown(false);
            capture_->SetParent(nullptr);
            visible_ = false;
        }
    }
    owner_ = owner;
    if (running_ && owner != nullptr) Attach();
}

// The rectangle is kept even while stopped and applied by Attach. Width is settled first because
// the height may be derived from it: width 320 and height 0 with a 1280x720 picture give 320 * 720
// / 1280 = 180.
void VideoStream::SetPosition(int left, int top, int width, int height) {
    if (width == 0) width = rect_.width();
    if (height == 0) height = HeightForWidth(width);
    rect_ = QRect(left, top, width, height);
    if (running_ && width != 0 && height != 0) capture_->SetRect(rect_);
}

int VideoStream::HeightForWidth(int width) const {
    if (running_) {
        const QSize picture = capture_->PictureSize();
        if (picture.isValid() && !picture.isEmpty())
            return width * std::max(picture.height(), 1) / std::max(picture.width(), 1);
    }
    // For a width of 320 this gives 240. Integer division drops any fraction.
    return width * 480 / 640;
}

void VideoList::SetVisible(bool show) {
    for (auto& stream : streams_)
        stream->SetVisible(show);
}

void VideoList::StopAll() {
    for (auto& stream : streams_)
        stream->Stop();
}

void VideoList::Serialize(UItem& node, uint8_t write) {
    if (write) {
        node.SetCount(uint32_t(streams_.size()));
    } else {
        StopAll();
        // Limits how many streams a count in the file can create: 100 becomes 64. Streams already
        // in the list are reused and keep their owner and rectangle; those beyond the count are
        // destroyed.
        const std::size_t count = std::min(node.Count(), kMaxStreams);
        streams_.resize(std::min(streams_.size(), count));
        // Growing goes through Add because resize would append null pointers, which the loop below
        // dereferences.
        while (streams_.size() < count)
            Add();
    }
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        UItem& child = node.ChildAt(uint32_t(i));
        VideoStream& stream = *streams_[i];
        UDBase::SerializeString(child, write, "Title", &stream.Title, UString("Unknown"));
        UDBase::SerializeString(child, write, "Device", &stream.Device, UString());
    }
}

bool EnumerateCameraInputs(std::vector<VideoStreamSetup>& list) {
    list.clear();
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice& input : inputs) {
        // An input without an id could not be found again by Open, so it is not offered.
        if (input.id().isEmpty()) continue;
        const QString name = input.description();
        list.push_back({ToUString(QString::fromUtf8(input.id())),
                        name.isEmpty() ? UString("Unnamed") : ToUString(name)});
    }
    return !inputs.isEmpty();
}
