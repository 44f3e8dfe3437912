/*
 * Makes and plays sounds through a function looked up by name in a loadable module, handling the
 * effect only as a QObject.
 */
#include "core/platform/SoundEffects.h"

#include "core/platform/LoadableModule.h"

#include <QObject>
#include <QUrl>

namespace {

using MakeSoundEffect = QObject* (*)(const QUrl& source, QObject* parent);

MakeSoundEffect makeFunction()
{
    // Looked up once, on the first call; a null result is kept too, so a failed load is not tried
    // again.
    static const MakeSoundEffect make = reinterpret_cast<MakeSoundEffect>(
        LoadableModule(QStringLiteral("vornhelm_sound.so")).resolve("vornhelmMakeSoundEffect"));
    return make;
}

} // namespace

QObject* makeSoundEffect(const QUrl& source, QObject* parent)
{
    const MakeSoundEffect make = makeFunction();
    return make ? make(source, parent) : nullptr;
}

void playSoundEffect(QObject* effect)
{
    // Called by name, as the effect's real class is unknown here.
    if (effect)
        QMetaObject::invokeMethod(effect, "play");
}
