#pragma once

#include <QString>

// Parts of the program that pull in large libraries only some users need (the web engine, the
// sound output) are built as modules beside the executable and loaded the first time they are
// used, so that start-up neither loads nor relocates them. Main thread.
class LoadableModule
{
public:
    // `fileName` is the module's file beside the executable (e.g. "vornhelm_sound.so").
    explicit LoadableModule(QString fileName);

    // The exported function `symbol`, loading the module on the first call; null when the module
    // or the function is missing (then `failure` says why). The module stays loaded for the life
    // of the process.
    void* resolve(const char* symbol);
    const QString& failure() const { return m_failure; }
    bool loaded() const { return m_loaded; }
    QString path() const;

private:
    QString m_fileName;
    QString m_failure;
    bool m_loaded = false;
};
