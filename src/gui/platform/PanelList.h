#pragma once

#include "core/themes/AppAppearance.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class Defaults;
class QAbstractScrollArea;

// Backs a side panel's list (the session tree, the command tree) to suit the window look: pure
// black for "oled", pure white while the look is light, and the platform's list background
// otherwise. The custom look paints it with the custom theme's colours of `part` ("sessions",
// "commands"): a dark or light palette in the part's colours on its background.
//
// Main thread. A child of the list; it follows changes of the "appearance" setting and of the
// application palette.
class PanelList : public QObject
{
    Q_OBJECT
public:
    PanelList(QAbstractScrollArea* list, Defaults& defaults, const QString& part);

    // The background for a look and the light or dark scheme around the list; none: the platform's.
    static std::optional<QColor> background(AppAppearance look, bool lightScheme);
    QString part() const { return m_part; }
    // Sets the list's background again from the current look.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractScrollArea> m_list;
    Defaults& m_defaults;
    QString m_part;
};
