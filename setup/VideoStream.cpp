#include "VideoStream.h"

bool VideoStream::Start(bool show) {
    visible_ = show;
    return Running();
}

void VideoStream::Stop() { visible_ = false; }

void VideoStream::SetOwner(QWidget* owner) {
    if (owner == nullptr) Stop();
    owner_ = owner;
}

void VideoStream::SetPosition(int left, int top, int width, int height) {
    if (width == 0) width = rect_.width();
    if (height == 0) height = HeightForWidth(width);
    rect_ = QRect(left, top, width, height);
}

void VideoList::SetVisible(bool show) {
    for (auto& stream : streams_)
        stream->SetVisible(show);
}

void VideoList::StopAll() {
    for (auto& stream : streams_)
        stream->Stop();
}

bool EnumerateCameraInputs(std::vector<VideoStreamSetup>& list) {
    // No capture yet: nothing to offer.
    list.clear();
    return false;
}
