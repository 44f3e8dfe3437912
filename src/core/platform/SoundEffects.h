#pragma once

class QObject;
class QUrl;

// Short sounds (alarms, the end of a long wait) through the sound module, which brings Qt
// Multimedia and the audio libraries in the first time a sound is made. Main thread.

// A sound effect object owned by `parent`, or null when the sound module cannot be loaded (then
// no sound is played).
QObject* makeSoundEffect(const QUrl& source, QObject* parent);

// Plays an effect from makeSoundEffect; does nothing for null.
void playSoundEffect(QObject* effect);
