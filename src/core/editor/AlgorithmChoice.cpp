/*
 * Answers which algorithm names are chosen for each kind, and edits those choices. Reads go
 * through one fallback, the stored list or else the client's defaults, and the mode decides
 * whether that list counts at all. Changes touch only the SSHAlgorithms passed in; the catalogue
 * is just read.
 */
#include "core/editor/AlgorithmChoice.h"

#include "core/session/SSHAlgorithmCatalog.h"

namespace AlgorithmChoice {

namespace {

// The kind's stored list, or the client's defaults while it has none.
QStringList chosen(const SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmKind kind)
{
    // Tests for the key and not for an empty list, so a kind whose names were all unchecked does
    // not fall back to the defaults.
    const QString key = toText(kind);
    return algorithms.enabled.contains(key) ? algorithms.enabled.value(key) : catalog.defaults(kind);
}

} // namespace

QStringList listed(const SSHAlgorithmCatalog& catalog, AlgorithmKind kind)
{
    return catalog.effectiveAlgorithms(kind, std::nullopt);
}

bool isLegacy(const SSHAlgorithmCatalog& catalog, AlgorithmKind kind, const QString& name)
{
    return !catalog.defaults(kind).contains(name);
}

bool isEnabled(const SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmKind kind,
               const QString& name)
{
    switch (algorithms.mode) {
    case AlgorithmMode::allSupported:
        return true;
    // Only this mode consults the stored lists; the other two ignore them.
    case AlgorithmMode::custom:
        return isChecked(algorithms, catalog, kind, name);
    case AlgorithmMode::openSSHDefault:
        break;
    }
    return catalog.defaults(kind).contains(name);
}

bool isChecked(const SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmKind kind,
               const QString& name)
{
    return chosen(algorithms, catalog, kind).contains(name);
}

void setChecked(SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmKind kind,
                const QString& name, bool on)
{
    // Starts from the effective list, so unchecking one of three defaults stores the other two.
    QStringList names = chosen(algorithms, catalog, kind);
    if (on) {
        if (!names.contains(name))
            names.append(name);
    } else {
        names.removeAll(name);
    }
    algorithms.enabled.insert(toText(kind), names);
}

void fillMissingWithDefaults(SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog)
{
    for (const AlgorithmKind kind : allCases<AlgorithmKind>()) {
        // Stored lists, even empty ones, are left alone.
        if (!algorithms.enabled.contains(toText(kind)))
            algorithms.enabled.insert(toText(kind), catalog.defaults(kind));
    }
}

void replaceCurrentKind(SSHAlgorithms& algorithms, AlgorithmKind kind, const QStringList& names)
{
    algorithms.enabled.insert(toText(kind), names);
}

// Overwrites lists already stored, unlike fillMissingWithDefaults.
void enableAllKinds(SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog)
{
    for (const AlgorithmKind kind : allCases<AlgorithmKind>())
        algorithms.enabled.insert(toText(kind), catalog.supported(kind));
}

void setMode(SSHAlgorithms& algorithms, const SSHAlgorithmCatalog& catalog, AlgorithmMode mode)
{
    // Choosing the current mode again fills nothing in.
    if (algorithms.mode == mode)
        return;
    algorithms.mode = mode;
    if (mode == AlgorithmMode::custom)
        fillMissingWithDefaults(algorithms, catalog);
}

} // namespace AlgorithmChoice
