#pragma once

#include "core/model/SessionOptions.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The algorithms and version of the installed OpenSSH client, asked of the client itself.
//
// The shared catalogue is loaded once per process on a worker thread: `preload()` starts that early
// (at start-up), `whenLoaded()` hands it to the main thread without blocking, and `shared()` waits
// for it. Once loaded it never changes, so any thread may read it without a lock. A client that
// cannot be run, or a query that fails, leaves the lists empty: no error is shown.
class SSHAlgorithmCatalog
{
public:
    // An empty catalogue (nothing supported, empty version).
    SSHAlgorithmCatalog() = default;
    // Fills a catalogue from the given client, blocking the caller while it runs seven queries.
    static SSHAlgorithmCatalog load(const QString& program = sshProgram());

    // The loaded catalogue of the system client; waits when loading is still under way.
    static const SSHAlgorithmCatalog& shared();
    // Starts loading the shared catalogue on a worker thread, unless it has started already.
    static void preload();
    // Calls `done` on the main thread, in `context`, once the shared catalogue is loaded.
    static void whenLoaded(QObject* context, std::function<void(const SSHAlgorithmCatalog&)> done);

    // The OpenSSH client that sessions run.
    static QString sshProgram();

    QStringList supported(AlgorithmKind kind) const;
    QStringList defaults(AlgorithmKind kind) const;
    const QString& version() const { return m_version; }
    // The names to offer for a selection (or for everything supported): the chosen ones among the
    // client's defaults in their order of preference, then the other chosen ones that it supports.
    QStringList effectiveAlgorithms(AlgorithmKind kind, const std::optional<QStringList>& selection) const;

    // The word that follows "-Q" and the key of "-G" output, per kind.
    static QString queryWord(AlgorithmKind kind);
    static QString configKeyword(AlgorithmKind kind);
    // Reads the client's built-in defaults out of "ssh -G" output.
    static QMap<AlgorithmKind, QStringList> parseDefaults(const QString& configOutput);

    // For tests and the editor's previews: a catalogue with the given lists.
    static SSHAlgorithmCatalog fromLists(QMap<AlgorithmKind, QStringList> supported,
                                         QMap<AlgorithmKind, QStringList> defaults, QString version = {});

private:
    QMap<AlgorithmKind, QStringList> m_supported;
    QMap<AlgorithmKind, QStringList> m_defaults;
    QString m_version;
};

// Runs the OpenSSH client with the arguments and gives everything it wrote (standard output and
// error together), but only when it ran and exited with status 0.
std::optional<QString> runSSHTool(const QString& program, const QStringList& arguments);

// Splits text at every kind of line break (LF, CR, CR LF, VT, FF, NEL, U+2028, U+2029) and drops
// empty lines.
QStringList splitLinesAnyBreak(const QString& text);
