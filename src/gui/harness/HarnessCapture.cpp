/*
 * Gives harness runs their log lines, window pictures and lookups by title. Saving a picture
 * reports its result through `shotLog`, and both menu lookups share one recursive search that
 * compares titles as the user sees them.
 */
#include "gui/harness/HarnessCapture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

namespace {

// The title as the menu shows it: "&&" is an ampersand, a single "&" marks the key letter.
QString shownTitle(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // Of a pair, the second "&" is kept and skipped over; a single one is dropped, even at
            // the end. "&Save && Close" becomes "Save & Close".
            if (i + 1 < text.size() && text[i + 1] == u'&')
                shown += text[++i];
            continue;
        }
        shown += text[i];
    }
    return shown;
}

QAction* findIn(const QList<QAction*>& items, const QString& title)
{
    for (QAction* item : items) {
        if (!item->isSeparator() && shownTitle(item->text()) == title)
            return item;
        if (const QMenu* submenu = item->menu())
            if (QAction* found = findIn(submenu->actions(), title))
                return found;
    }
    return nullptr;
}

} // namespace

void shotLog(const QString& text)
{
    const QByteArray line = QByteArrayLiteral("[shots] ") + text.toUtf8() + '\n';
    qsizetype written = 0;
    // `write` may take only part of the line, so the loop goes on from the first unwritten byte.
    // An error drops the rest.
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.constData() + written, size_t(line.size() - written));
        if (n <= 0)
            return;
        written += n;
    }
}

void saveWindowScreenshot(QWidget* window, const QString& scene, const QString& folder)
{
    const QPixmap picture = window && window->isVisible() ? window->grab() : QPixmap();
    if (picture.isNull()) {
        shotLog(QStringLiteral("window capture unavailable for ") + scene);
        return;
    }
    picture.save(QDir(folder).filePath(scene + QStringLiteral(".png")), "PNG");
    // The size is in device pixels: a 1440x900 window at ratio 2 is logged as 2880x1800.
    shotLog(QStringLiteral("saved %1 %2x%3").arg(scene).arg(picture.width()).arg(picture.height()));
}

QAction* findMenuItem(const QMenuBar* menuBar, const QString& title)
{
    return menuBar ? findIn(menuBar->actions(), title) : nullptr;
}

QAction* findMenuItem(const QMenu* menu, const QString& title)
{
    return menu ? findIn(menu->actions(), title) : nullptr;
}

QWidget* findVisibleWindow(const QString& title)
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->title() != title || !window->isVisible())
            continue;
        // Only the widget that owns the native window matches; a window without such a widget is
        // passed over and the search goes on.
        for (QWidget* widget : widgets)
            if (widget->windowHandle() == window)
                return widget;
    }
    return nullptr;
}
