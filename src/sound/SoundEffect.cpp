// Qt Multimedia's side of the program's short sounds, built as a module of its own and loaded by
// core/platform/SoundEffects the first time a sound is made, so that the audio libraries are not
// loaded at every start. Only Qt types cross the boundary.
#include <QSoundEffect>
#include <QUrl>

extern "C" Q_DECL_EXPORT QObject* vornhelmMakeSoundEffect(const QUrl& source, QObject* parent)
{
    auto* effect = new QSoundEffect(parent);
    effect->setSource(source);
    return effect;
}
