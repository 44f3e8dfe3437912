/*
 * Loads the compiled-in plural forms once and picks the text for a count.
 */
#include "core/platform/CountText.h"

#include <QCoreApplication>
#include <QTranslator>

void installCountTexts()
{
    static QTranslator* forms = nullptr;
    if (forms)
        return;
    // Set before loading, so a failed load is not tried again.
    forms = new QTranslator(QCoreApplication::instance());
    if (forms->load(QStringLiteral(":/i18n/vornhelm_en.qm")))
        QCoreApplication::installTranslator(forms);
}

QString countText(const char* source, qsizetype count)
{
    return QCoreApplication::translate("Vornhelm", source, nullptr, int(count));
}
