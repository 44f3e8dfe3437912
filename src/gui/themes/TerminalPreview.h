#pragma once

#include "core/themes/Theme.h"

#include <QWidget>

// A live sample of a terminal colour scheme: a prompt, a directory listing, a device's alarm and
// warning, a command line with its selection and block cursor, and the 16 ANSI colours, drawn in
// the scheme's own colours on a rounded card. The session editor's Terminal tab and the colours
// settings pane show it.
//
// Main thread only.
class TerminalPreview : public QWidget
{
    Q_OBJECT
public:
    explicit TerminalPreview(const Theme& theme = Theme::builtIns().value(0), QWidget* parent = nullptr);

    const Theme& theme() const { return m_theme; }
    void setTheme(const Theme& theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme m_theme;
};
