#pragma once

// Plays the program's sounds by name ("SoundClick"), without waiting. GUI thread.

#include <QHash>
#include <QString>

#include <memory>

class QSoundEffect;

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const QString& name) = 0;
};

// The WAVE files "<name>.wav" of "sounds" in the program's data folder through Qt Multimedia; names
// match without regard to case. A name without a file plays nothing.
class QtSoundPlayer : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void Play(const QString& name) override;
    // The effect that plays a name, made on first use; null when there is no such file.
    QSoundEffect* Effect(const QString& name);

private:
    QHash<QString, QString> files_; // lower-case name -> file
    QHash<QString, QSoundEffect*> effects_;
};
