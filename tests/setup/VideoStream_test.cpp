// The camera streams: the list as the settings file keeps it, the picture's rectangle, a stream's life
// through a recording camera (start, move, hide, stop, a camera that will not run), the streams at the main
// window's rectangles, and the PC's own camera inputs through Qt Multimedia (none on most test machines).

#include "shell/ShellForms.h"

#include "TempFolderTest.h"
#include "UDBFileText.h"
#include "VideoStream.h"

#include <QCameraDevice>
#include <QMediaDevices>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A camera that records what the stream asks of it; its picture window is a plain widget.
struct CaptureLog {
    // Only open, close, parent, run and halt leave an entry here. SetRect and SetShown write
    // nothing, so tests can compare this list exactly however often a picture was moved or shown.
    std::vector<std::string> calls;
    int opened = 0;
    int live = 0; // captures in existence
    // Two separate points of failure: with present false, Open fails before any window exists;
    // with runs false, Open succeeds and Run fails, so there is a window to be released.
    bool present = true;
    bool runs = true;
    // Left unset, this is an invalid QSize, and the stream falls back to 4:3: a width of 160 gives
    // a height of 120.
    QSize picture;
};

// Stands in for a real camera behind VideoStream. The stream owns the capture, while the log
// belongs to the test and must outlive it, because even the destructor writes to it.
class RecordingCapture : public VideoCapture {
public:
    explicit RecordingCapture(CaptureLog& log) : log_(log) { ++log_.live; }
    // The window may already be gone, through Close or because the owner widget deleted it as its
    // child. QPointer is null in both cases, and deleting null does nothing.
    ~RecordingCapture() override {
        delete window_.data();
        --log_.live;
    }
    // The attempt is logged before it can fail, so a missing camera still leaves an "open" entry.
    // The window starts without a parent, and its explicit hide keeps it from appearing along with
    // an owner that is shown later.
    bool Open(const UString& device) override {
        log_.calls.push_back("open " + std::string(device.ToChars()));
        if (!log_.present) return false;
        ++log_.opened;
        window_ = new QWidget;
        window_->setObjectName("RecordedPicture");
        window_->hide();
        return true;
    }
    void Close() override {
        log_.calls.push_back("close");
        // Deleting the widget also clears the QPointer, so the destructor that follows does not
        // delete it twice.
        delete window_.data();
    }
    void SetParent(QWidget* owner) override {
        log_.calls.push_back(owner != nullptr ? "parent " + owner->objectName().toStdString()
                                              : "parent none");
        // QWidget::setParent hides the widget, which is why a picture moved to another owner stays
        // invisible until it is shown again. Like SetRect and SetShown, this needs the window that
        // a successful Open made.
        window_->setParent(owner);
    }
    void SetRect(const QRect& rect) override { window_->setGeometry(rect); }
    void SetShown(bool shown) override { window_->setVisible(shown); }
    bool Run() override {
        log_.calls.push_back("run");
        return log_.runs;
    }
    void Halt() override { log_.calls.push_back("halt"); }
    QSize PictureSize() const override { return log_.picture; }
    QWidget* Window() const override { return window_.data(); }

private:
    CaptureLog& log_;
    QPointer<QWidget> window_;
};

// Routes the streams of these tests to RecordingCapture and gives them two visible owners of known
// name. The maker is static in VideoStream, so the destructor has to reset it: the lambda holds
// this fixture's address and would otherwise reach later tests.
class RecordedStreams : public ::testing::Test {
protected:
    RecordedStreams() {
        VideoStream::SetCaptureMaker([this] { return std::make_unique<RecordingCapture>(log); });
        owner.setObjectName("Owner");
        other.setObjectName("Other");
        owner.resize(400, 300);
        other.resize(400, 300);
        owner.show();
        other.show();
    }
    ~RecordedStreams() override { VideoStream::SetCaptureMaker(nullptr); }

    // Counts by the object name that Open gives the window. Hidden pictures count too, so 0 means
    // the widget is gone from this owner and not merely invisible.
    static int Pictures(const QWidget& widget) {
        return int(widget.findChildren<QWidget*>("RecordedPicture", Qt::FindDirectChildrenOnly).size());
    }

    CaptureLog log;
    QWidget owner;
    QWidget other;
};

TEST_F(RecordedStreams, StartingTwiceShowsOnePictureAndStopReleasesIt) {
    VideoStream stream;
    stream.Device = UString("usb-rear");
    EXPECT_FALSE(stream.Start(true)) << "no window to show it in";
    // The refused start must not leave a capture behind either.
    EXPECT_EQ(log.live, 0);

    stream.SetOwner(&owner);
    // Height 0 asks for a height derived from the width: 160 * 3 / 4 = 120, as the geometry check
    // below expects.
    stream.SetPosition(5, 6, 160, 0);
    ASSERT_TRUE(stream.Start(true));
    ASSERT_TRUE(stream.Start(true));
    EXPECT_EQ(log.opened, 1);
    EXPECT_EQ(log.live, 1);
    EXPECT_EQ(Pictures(owner), 1);
    ASSERT_NE(stream.Window(), nullptr);
    EXPECT_TRUE(stream.Window()->isVisible());
    EXPECT_EQ(stream.Window()->geometry(), QRect(5, 6, 160, 120));
    // The second Start left no entry: one open, one parent, one run. The parent is set before the
    // camera runs.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open usb-rear", "parent Owner", "run"}));

    // Hidden and shown while running; the rectangle follows.
    stream.SetVisible(false);
    EXPECT_FALSE(stream.Window()->isVisible());
    stream.Start(true);
    EXPECT_TRUE(stream.Window()->isVisible());
    stream.SetPosition(0, 0, 200, 100);
    EXPECT_EQ(stream.Window()->geometry(), QRect(0, 0, 200, 100));

    stream.Stop();
    EXPECT_FALSE(stream.Running());
    EXPECT_FALSE(stream.Visible());
    EXPECT_EQ(log.live, 0);
    EXPECT_EQ(Pictures(owner), 0);
    // Only the last entry is compared, so a second Stop that halted again without closing would
    // show up as "halt".
    stream.Stop();
    EXPECT_EQ(log.calls.back(), "close") << "a second stop does nothing";
}

TEST_F(RecordedStreams, AnotherOwnerMovesThePictureAndNoOwnerStopsIt) {
    VideoStream stream;
    stream.SetOwner(&owner);
    ASSERT_TRUE(stream.Start(true));
    stream.SetOwner(&owner);
    // The three entries are the open, parent and run of the first start; a repeated SetOwner must
    // not add a second "parent".
    EXPECT_EQ(log.calls.size(), 3u) << "the same owner changes nothing";

    stream.SetOwner(&other);
    EXPECT_TRUE(stream.Running());
    EXPECT_EQ(Pictures(owner), 0);
    EXPECT_EQ(Pictures(other), 1);
    EXPECT_FALSE(stream.Visible()) << "a moved picture waits to be shown";
    EXPECT_FALSE(stream.Window()->isVisible());
    // Still one open: the running capture itself was carried over to the new owner, not closed and
    // opened again.
    EXPECT_EQ(log.opened, 1);
    stream.Start(true);
    EXPECT_TRUE(stream.Window()->isVisible());

    // Taking the owner away is a full stop, which destroys the capture and its window as well as
    // hiding the picture.
    stream.SetOwner(nullptr);
    EXPECT_FALSE(stream.Running());
    EXPECT_EQ(log.live, 0);
    EXPECT_EQ(Pictures(other), 0);
}

TEST_F(RecordedStreams, ACameraThatIsMissingOrWillNotRunLeavesTheStreamStopped) {
    for (const bool present : {false, true}) {
        // Assigned in place, so the address held by the capture maker stays valid. Resetting live
        // to 0 is sound because the stream of the previous round has already been destroyed.
        log = CaptureLog();
        log.present = present;
        log.runs = false;
        VideoStream stream;
        stream.SetOwner(&owner);
        EXPECT_FALSE(stream.Start(true)) << present;
        EXPECT_FALSE(stream.Running());
        EXPECT_EQ(stream.Window(), nullptr);
        EXPECT_EQ(log.live, 0) << "released at once";
        EXPECT_EQ(Pictures(owner), 0);
    }
}

// Height follows the camera's picture only while the stream runs: 320 * 3 / 4 = 240 before the
// start, 320 * 720 / 1280 = 180 after it. The division cuts: 193 * 720 / 1280 is 108.56, so the
// height is 108.
TEST_F(RecordedStreams, ThePictureSetsTheAspectWhileRunning) {
    log.picture = QSize(1280, 720);
    VideoStream stream;
    EXPECT_EQ(stream.HeightForWidth(320), 240) << "not running: 4:3";
    stream.SetOwner(&owner);
    ASSERT_TRUE(stream.Start(false));
    EXPECT_EQ(stream.HeightForWidth(320), 180);
    stream.SetPosition(0, 0, 193, 0);
    EXPECT_EQ(stream.Rect(), QRect(0, 0, 193, 193 * 720 / 1280));
    EXPECT_FALSE(stream.Window()->isVisible()) << "started hidden";
}

// Deleting the owner also deletes the picture, which is its child, while the stream still holds
// the capture. The stream must then report no owner, and its destruction must release the capture
// without deleting the window again.
TEST_F(RecordedStreams, AnOwnerGoneBeforeItsStreamLeavesNothingBehind) {
    auto* window = new QWidget;
    window->show();
    {
        VideoStream stream;
        stream.SetOwner(window);
        ASSERT_TRUE(stream.Start(true));
        delete window;
        EXPECT_EQ(stream.Owner(), nullptr);
    }
    EXPECT_EQ(log.live, 0);
}

TEST(VideoStreamRect, AHeightOf0OnAStoppedStreamIsThreeQuartersOfTheWidth) {
    struct Case {
        int width, height;
        QRect expected;
    };
    const Case cases[] = {
        {640, 0, QRect(1, 2, 640, 480)}, {193, 0, QRect(1, 2, 193, 144)}, // 144.75, cut
        {85, 0, QRect(1, 2, 85, 63)},    {0, 0, QRect(1, 2, 10, 7)},      // the width kept, as it starts
        {0, 50, QRect(1, 2, 10, 50)},    {300, 20, QRect(1, 2, 300, 20)},
    };
    for (const Case& c : cases) {
        // A new stream for each case, because a width of 0 keeps the previous one. The starting
        // width is 10, so {0, 0} gives 10 * 3 / 4 = 7.5, cut to 7.
        VideoStream stream;
        stream.SetPosition(1, 2, c.width, c.height);
        EXPECT_EQ(stream.Rect(), c.expected) << c.width << " x " << c.height;
        EXPECT_FALSE(stream.Running());
    }
}

class VideoListFile : public TempFolderTest {
protected:
    // Read in binary mode, so the line ends arrive unchanged and the test can check for \r\n on
    // every platform.
    std::string Text(const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(VideoListFile, TheListSurvivesItsFileAndMissingKeysTakeTheirDefaults) {
    VideoList list;
    list.Add().Title = UString("Rear camera");
    list.Item(0).Device = UString("/dev/video2");
    list.Add(); // "Unknown", the first camera
    {
        UDBFileText file(PathOf("Main.ini"));
        // The last argument chooses the direction: 1 writes the list to the file, 0 in the calls
        // below reads it back.
        list.Serialize(UDBase::OpenKey(file, UString("Video")), 1);
        ASSERT_TRUE(file.Save());
    }
    const std::string text = Text("Main.ini");
    EXPECT_NE(text.find("\"Title\" = \"Rear camera\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Device\" = \"/dev/video2\"\r\n"), std::string::npos) << text;

    UDBFileText file(PathOf("Main.ini"));
    ASSERT_TRUE(file.Load());
    VideoList read;
    // Five old entries go in first, so the count of 2 after reading proves that the list is
    // replaced, not appended to or overwritten in part.
    for (int i = 0; i < 5; ++i)
        read.Add().Title = UString("old");
    read.Serialize(UDBase::SubKey(file, "Video", 0), 0);
    ASSERT_EQ(read.Count(), 2u);
    EXPECT_EQ(std::string(read.Item(0).Title.ToChars()), "Rear camera");
    EXPECT_EQ(std::string(read.Item(0).Device.ToChars()), "/dev/video2");
    EXPECT_EQ(std::string(read.Item(1).Title.ToChars()), "Unknown");
    EXPECT_EQ(std::string(read.Item(1).Device.ToChars()), "");

    // A stream whose keys are missing, and a file without the section.
    std::ofstream(dir_ / "Sparse.ini", std::ios::binary) << "\"Video\" {\r\n  {\r\n  }\r\n}\r\n";
    UDBFileText sparse(PathOf("Sparse.ini"));
    ASSERT_TRUE(sparse.Load());
    read.Serialize(UDBase::SubKey(sparse, "Video", 0), 0);
    ASSERT_EQ(read.Count(), 1u);
    EXPECT_EQ(std::string(read.Item(0).Title.ToChars()), "Unknown");
    EXPECT_EQ(std::string(read.Item(0).Device.ToChars()), "");
    // This file is neither written nor loaded, so it has no "Video" section. Reading it must empty
    // the list, which still holds one stream from the sparse file.
    UDBFileText none(PathOf("None.ini"));
    read.Serialize(UDBase::SubKey(none, "Video", 0), 0);
    EXPECT_EQ(read.Count(), 0u);
}

TEST_F(VideoListFile, ReadingStopsTheRunningStreamsAndBoundsTheirCount) {
    CaptureLog log;
    // The maker refers to a local log, so it has to be reset at the end of the test. The list is
    // declared after the log and is therefore destroyed before it.
    VideoStream::SetCaptureMaker([&log] { return std::make_unique<RecordingCapture>(log); });
    QWidget owner;
    VideoList list;
    list.Add().SetOwner(&owner);
    ASSERT_TRUE(list.Item(0).Start(true));

    std::string text = "\"Video\" {\r\n";
    // Ten sections more than the list accepts; the surplus is dropped and the rest are still read.
    for (uint32_t i = 0; i < VideoList::kMaxStreams + 10; ++i)
        text += "  {\r\n    \"Title\" = \"Camera\"\r\n  }\r\n";
    text += "}\r\n";
    std::ofstream(dir_ / "Many.ini", std::ios::binary) << text;
    UDBFileText file(PathOf("Many.ini"));
    ASSERT_TRUE(file.Load());
    list.Serialize(UDBase::SubKey(file, "Video", 0), 0);
    EXPECT_EQ(list.Count(), VideoList::kMaxStreams);
    EXPECT_EQ(log.live, 0) << "the running stream was stopped";
    EXPECT_FALSE(list.Item(0).Running());
    VideoStream::SetCaptureMaker(nullptr);
}

// The main window lays the streams out in its column and hides them under a page.
class StreamsOnTheMainWindow : public ShellForms {
protected:
    StreamsOnTheMainWindow() {
        // Set before Start, so that a stream started by the forms already gets a recording
        // capture.
        VideoStream::SetCaptureMaker([this] { return std::make_unique<RecordingCapture>(log); });
        Start();
    }
    ~StreamsOnTheMainWindow() override {
        // Captures write to the log as they are destroyed, so the list is emptied here while the
        // log still exists.
        system.Videos.Clear();
        VideoStream::SetCaptureMaker(nullptr);
    }
    CaptureLog log;
};

TEST_F(StreamsOnTheMainWindow, EachStreamShowsAtItsRectangleUntilAPageCoversTheMap) {
    system.Videos.Add().Device = UString("front");
    system.Videos.Add().Device = UString("rear");
    system.Back();
    for (std::size_t k = 0; k < 2; ++k) {
        VideoStream& stream = system.Videos.Item(k);
        ASSERT_TRUE(stream.Running()) << k;
        ASSERT_NE(stream.Window(), nullptr);
        EXPECT_EQ(stream.Window()->parentWidget(), MainForm);
        EXPECT_EQ(stream.Window()->geometry(), stream.Rect()) << k;
        EXPECT_TRUE(stream.Window()->isVisible()) << k;
    }
    // QRect::bottom() is top + height - 1, so the + 1 means that the second picture begins
    // directly under the first, without gap or overlap.
    EXPECT_EQ(system.Videos.Item(1).Rect().top(), system.Videos.Item(0).Rect().bottom() + 1);
    EXPECT_EQ(log.opened, 2);

    // A covering page only hides the pictures. Their windows still exist and the cameras stay
    // open, which the unchanged count of opens confirms after Back.
    system.PushPage(new QFrame(PCForm), new QFrame(PCForm), 1);
    EXPECT_FALSE(system.Videos.Item(0).Window()->isVisible());
    EXPECT_FALSE(system.Videos.Item(1).Window()->isVisible());
    system.Back();
    EXPECT_TRUE(system.Videos.Item(0).Window()->isVisible());
    EXPECT_EQ(log.opened, 2) << "the same two cameras, shown again";
}

// What Qt Multimedia offers on this machine.
bool NoCamera() {
    return QMediaDevices::videoInputs().isEmpty();
}

TEST(CameraInputs, WithoutACameraTheListIsEmptyAndAStreamStaysStopped) {
    if (!NoCamera()) GTEST_SKIP() << "this machine has a camera input";
    // A leftover entry shows that the function clears its output even when it finds nothing and
    // returns false.
    std::vector<VideoStreamSetup> inputs = {{UString("stale"), UString("Old camera")}};
    EXPECT_FALSE(EnumerateCameraInputs(inputs));
    EXPECT_TRUE(inputs.empty());

    QWidget owner;
    owner.show();
    VideoStream first; // the first camera
    VideoStream named;
    named.Device = UString("/dev/video0");
    for (VideoStream* stream : {&first, &named}) {
        stream->SetOwner(&owner);
        EXPECT_FALSE(stream->Start(true));
        EXPECT_FALSE(stream->Running());
        EXPECT_EQ(stream->HeightForWidth(640), 480);
    }
    EXPECT_TRUE(owner.findChildren<QWidget*>("VideoPicture").isEmpty());
}

TEST(CameraInputs, ARealCameraShowsItsPictureInTheOwner) {
    if (NoCamera()) GTEST_SKIP() << "no camera input on this machine (Qt Multimedia lists none)";
    std::vector<VideoStreamSetup> inputs;
    ASSERT_TRUE(EnumerateCameraInputs(inputs));
    ASSERT_FALSE(inputs.empty());
    for (const VideoStreamSetup& input : inputs) {
        EXPECT_FALSE(input.Device.IsEmpty());
        EXPECT_FALSE(input.Title.IsEmpty());
    }

    QWidget owner;
    owner.resize(640, 480);
    owner.show();
    VideoStream stream;
    stream.Device = inputs.front().Device;
    stream.SetOwner(&owner);
    stream.SetPosition(0, 0, 320, 0);
    ASSERT_TRUE(stream.Start(true));
    // Started twice, as with the recording camera, to check that the real capture also makes just
    // one window.
    ASSERT_TRUE(stream.Start(true));
    const auto windows = owner.findChildren<QWidget*>("VideoPicture");
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.front()->isVisible());
    // Only the width is fixed; the height depends on the aspect of whichever camera is connected.
    EXPECT_EQ(windows.front()->width(), 320);
    // Gives the event loop a chance to deliver frames before the grab. No check depends on the
    // picture's content.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    owner.grab().save("camera-stream.png");
    stream.Stop();
    EXPECT_TRUE(owner.findChildren<QWidget*>("VideoPicture").isEmpty());
}

} // namespace
