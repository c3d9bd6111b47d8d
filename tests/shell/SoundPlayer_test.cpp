#include "ui/QtTestApplication.h"

#include "SoundPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QSoundEffect>

#include <cstdio>

namespace {

TEST(QtSoundPlayer, FindsTheProgramsSoundsWithoutRegardToCase) {
    QtSoundPlayer player;
    for (const char* name : {"SoundClick", "SOUNDCLICK", "soundbeep", "SoundDisengage", "SoundPreBeep"})
        EXPECT_NE(player.Effect(name), nullptr) << name;
    EXPECT_EQ(player.Effect("SoundClick"), player.Effect("SOUNDCLICK"));
    EXPECT_EQ(player.Effect("NoSuchSound"), nullptr);
    player.Play("NoSuchSound"); // plays nothing and does not fail
}

TEST(QtSoundPlayer, PlaysARealFileWhereThereIsAnAudioDevice) {
    if (QMediaDevices::audioOutputs().isEmpty()) {
        std::printf("skipped: this machine has no audio output device\n");
        GTEST_SKIP() << "no audio output device";
    }
    QtSoundPlayer player;
    QSoundEffect* effect = player.Effect("SoundBeep");
    ASSERT_NE(effect, nullptr);
    QSignalSpy playing(effect, &QSoundEffect::playingChanged);
    player.Play("SoundBeep");
    ASSERT_TRUE(playing.wait(5000) || effect->isPlaying());
    EXPECT_NE(effect->status(), QSoundEffect::Error);
}

} // namespace
