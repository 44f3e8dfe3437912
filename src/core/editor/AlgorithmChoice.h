#pragma once

#include "core/model/SessionOptions.h"

#include <QString>
#include <QStringList>

class SSHAlgorithmCatalog;

// The rules of the Ciphers tab over a session's SSHAlgorithms and the installed client's catalogue.
// Pure functions on values; any thread. A kind's key missing from `enabled` means the client's
// defaults; present with an empty list means nothing chosen (and, when connecting, the defaults).
namespace AlgorithmChoice {

// The names listed for a kind: everything the client supports, its defaults first in its order.
QStringList listed(const SSHAlgorithmCatalog& catalog, AlgorithmKind kind);
// A name the client does not offer by default for the kind.
bool isLegacy(const SSHAlgorithmCatalog& catalog, AlgorithmKind kind, const QString& name);

// Whether the row shows as chosen in the current mode.
bool isEnabled(const SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmKind kind,
               const QString& name);
// The checkbox of a row in Custom mode: the kind's list, or the defaults while it has none.
bool isChecked(const SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmKind kind,
               const QString& name);
// Appends (once) or removes the name, making the defaults an explicit list on the first change.
void setChecked(SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmKind kind,
                const QString& name, bool on);
// On a change to Custom: every kind without a key gets the client's defaults.
void fillMissingWithDefaults(SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog);
void replaceCurrentKind(SSHAlgorithms& algorithms, AlgorithmKind kind, const QStringList& names);
// Every kind gets everything the client supports.
void enableAllKinds(SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog);
// Changes the mode; a change to Custom fills the missing kinds. The lists survive every change.
void setMode(SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmMode mode);

} // namespace AlgorithmChoice
