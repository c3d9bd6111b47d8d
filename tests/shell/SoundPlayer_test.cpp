/*
 * Checks that sound names resolve to effects and that a real file starts playing. Loading runs in
 * the background, so a test looks an effect up by name first and then waits on its status or its
 * playing signal. The playback test skips itself where no audio output exists.
 */
#include "ui/QtTestApplication.h"

#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTest>

#include <cstdio>

namespace {

TEST(QtSoundPlayer, FindsTheProgramsSoundsWithoutRegardToCase) {
    QtSoundPlayer player;
    for (const char* name : {"SoundClick", "SOUNDCLICK", "soundbeep", "SoundDisengage", "SoundPreBeep"})
        EXPECT_NE(player.Effect(name), nullptr) << name;
    EXPECT_EQ(player.Effect("SoundClick"), player.Effect("SOUNDCLICK"));
    EXPECT_EQ(player.Effect("NoSuchSound"), nullptr);
    player.Play("NoSuchSound"); // plays nothing and does not fail
    // The files load in the background; the effects go only once they have.
    for (const char* name : {"SoundClick", "SoundBeep", "SoundDisengage", "SoundPreBeep"}) {
        QSoundEffect* effect = player.Effect(name);
        // Error ends the wait as well as Ready, so an unreadable file fails at the status check at
        // once instead of using up the five seconds.
        EXPECT_TRUE(QTest::qWaitFor(
            [effect] { return effect->status() == QSoundEffect::Ready || effect->status() == QSoundEffect::Error; },
            5000));
        EXPECT_EQ(effect->status(), QSoundEffect::Ready) << name << ": the file is a WAVE file Qt can read";
    }
}

TEST(QtSoundPlayer, PlaysARealFileWhereThereIsAnAudioDevice) {
    if (QMediaDevices::audioOutputs().isEmpty()) {
        std::printf("skipped: this machine has no audio output device\n");
        GTEST_SKIP() << "no audio output device";
    }
    QtSoundPlayer player;
    QSoundEffect* effect = player.Effect("SoundBeep");
    ASSERT_NE(effect, nullptr);
    // The spy is attached before Play; its wait sees only later signals, so isPlaying covers an
    // effect that has started already.
    QSignalSpy playing(effect, &QSoundEffect::playingChanged);
    player.Play("SoundBeep");
    ASSERT_TRUE(playing.wait(5000) || effect->isPlaying());
    EXPECT_NE(effect->status(), QSoundEffect::Error);
}

} // namespace
