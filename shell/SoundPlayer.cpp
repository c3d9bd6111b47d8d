/*
 * Indexes the sound files once at construction, creates an effect the first time its name is
 * played and keeps it for later plays until the destructor deletes them all.
 */
#include "SoundPlayer.h"

#include "UPlatform.h"
#include "UiText.h"

#include <QDir>
#include <QSoundEffect>
#include <QUrl>

QtSoundPlayer::QtSoundPlayer() {
    const QDir folder(ToQString(ProgramDirectory()) + QStringLiteral("/Data/sounds"));
    // The folder is read only here, so a file added later is not found; "SoundClick.wav" is stored
    // under "soundclick".
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.wav"), QStringLiteral("*.WAV")}, QDir::Files))
        files_.insert(file.completeBaseName().toLower(), file.absoluteFilePath());
}

QtSoundPlayer::~QtSoundPlayer() { qDeleteAll(effects_); }

QSoundEffect* QtSoundPlayer::Effect(const QString& name) {
    const QString key = name.toLower();
    if (QSoundEffect* effect = effects_.value(key)) return effect;
    const QString file = files_.value(key);
    if (file.isEmpty()) return nullptr;
    auto* effect = new QSoundEffect;
    effect->setSource(QUrl::fromLocalFile(file));
    effects_.insert(key, effect);
    return effect;
}

void QtSoundPlayer::Play(const QString& name) {
    if (QSoundEffect* effect = Effect(name)) effect->play();
}
