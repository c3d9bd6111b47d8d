#pragma once

// The camera streams that the main window lays out beside the map: each shows the live picture of a camera
// input (a reversing or implement camera on the panel PC) in a window of the main window. The list is kept
// as the section "Video" of the main settings file; a stream's Device is the camera's id as Qt Multimedia
// lists it, empty for the first camera. GUI thread only.

#include "UString.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class UItem;

// What a stream shows its picture through: the camera of Qt Multimedia in the program, a recording one in
// tests. Open finds the camera; the picture's window exists from Open to Close.
class VideoCapture {
public:
    virtual ~VideoCapture() = default;
    // The camera with this id, or the first one for an empty id; false when there is none.
    virtual bool Open(const UString& device) = 0;
    // Releases the camera and its window.
    virtual void Close() = 0;
    // Puts the picture's window into owner (none: takes it out).
    virtual void SetParent(QWidget* owner) = 0;
    virtual void SetRect(const QRect& rect) = 0;
    virtual void SetShown(bool shown) = 0;
    // Starts or stops the picture; false when the camera will not run.
    virtual bool Run() = 0;
    virtual void Halt() = 0;
    // The picture's own size; empty when not known.
    virtual QSize PictureSize() const = 0;
    virtual QWidget* Window() const = 0;
};

using VideoCaptureMaker = std::function<std::unique_ptr<VideoCapture>()>;

class VideoStream {
public:
    VideoStream();
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    UString Title = UString("Unknown");
    UString Device;

    // Starts the stream shown or hidden; true when it runs. A running stream only takes the flag.
    bool Start(bool show);
    // Stops and releases everything; nothing when not running.
    void Stop();
    void SetVisible(bool show);
    bool Visible() const { return visible_; }
    // The window that shows the picture; none stops the stream.
    void SetOwner(QWidget* owner);
    QWidget* Owner() const { return owner_; }
    // A width of 0 keeps the width; a height of 0 follows the picture's aspect.
    void SetPosition(int left, int top, int width, int height);
    const QRect& Rect() const { return rect_; }
    // The height that keeps the picture's aspect at a width (4:3 while the picture is not known).
    int HeightForWidth(int width) const;
    bool Running() const { return running_; }
    // The window the picture is drawn in while running, else none.
    QWidget* Window() const;

    // How streams reach their cameras; an empty maker restores Qt Multimedia's.
    static void SetCaptureMaker(VideoCaptureMaker maker);

private:
    void Attach();
    void Release();

    bool running_ = false;
    bool visible_ = false;
    QPointer<QWidget> owner_;
    QRect rect_ = QRect(0, 0, 10, 10);
    std::unique_ptr<VideoCapture> capture_;
};

class VideoList {
public:
    // Streams read from a settings file beyond this many are left out.
    static constexpr uint32_t kMaxStreams = 64;

    std::size_t Count() const { return streams_.size(); }
    VideoStream& Item(std::size_t index) { return *streams_[index]; }
    VideoStream& Add() { return *streams_.emplace_back(std::make_unique<VideoStream>()); }
    void Clear() { streams_.clear(); }
    void SetVisible(bool show);
    void StopAll();
    // Reads or writes the list below node (the "Video" section): one child per stream with its "Title"
    // and "Device". Reading stops every stream first.
    void Serialize(UItem& node, uint8_t write);

private:
    std::vector<std::unique_ptr<VideoStream>> streams_;
};

// A camera input as offered or chosen on the operator page.
struct VideoStreamSetup {
    UString Device;
    UString Title;
};

// Fills list with the PC's camera inputs; false when there is none to offer.
bool EnumerateCameraInputs(std::vector<VideoStreamSetup>& list);
