#pragma once

// The camera streams that the main window lays out beside the map. The capture itself comes with the
// camera page; until then a stream only keeps its place and never runs.

#include "UString.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

class VideoStream {
public:
    UString Title = UString("Unknown");
    UString Device;

    // Starts the stream shown or hidden; true when it runs.
    bool Start(bool show);
    void Stop();
    void SetVisible(bool show) { visible_ = show; }
    bool Visible() const { return visible_; }
    // The window that shows the picture; none stops the stream.
    void SetOwner(QWidget* owner);
    QWidget* Owner() const { return owner_; }
    // A width of 0 keeps the width; a height of 0 follows the picture's aspect.
    void SetPosition(int left, int top, int width, int height);
    const QRect& Rect() const { return rect_; }
    // The height that keeps the picture's aspect at a width.
    int HeightForWidth(int width) const { return width * 480 / 640; }
    bool Running() const { return false; }

private:
    bool visible_ = false;
    QPointer<QWidget> owner_;
    QRect rect_;
};

class VideoList {
public:
    std::size_t Count() const { return streams_.size(); }
    VideoStream& Item(std::size_t index) { return *streams_[index]; }
    VideoStream& Add() { return *streams_.emplace_back(std::make_unique<VideoStream>()); }
    void Clear() { streams_.clear(); }
    void SetVisible(bool show);
    void StopAll();

private:
    std::vector<std::unique_ptr<VideoStream>> streams_;
};

// A camera input as offered or chosen: the camera's id and the name shown.
struct VideoStreamSetup {
    UString Device;
    UString Title;
};

// Fills list with the computer's camera inputs; false when they cannot be listed.
bool EnumerateCameraInputs(std::vector<VideoStreamSetup>& list);
