#pragma once

#include <QScrollArea>
#include <QString>

#include <utility>

class QVBoxLayout;
class SettingsPanes;

// The Break & Holidays pane of the settings window: a grouped form whose sections come from the
// features that fill the pane's slots, in the order of `sections()`, each under its header. A slot
// nobody filled is left out. A feature adds a section by registering its factory under a slot
// (SettingsPanes::registerSection); a new section gets a slot here, after the others.
//
// Main thread. The panes outlive the pane.
class FunSettings : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int paneHeight = 600;

    // (slot, header), in order.
    static const QList<std::pair<QString, QString>>& sections();

    explicit FunSettings(const SettingsPanes& panes, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The section widget made for a slot; null when the slot is empty.
    QWidget* section(const QString& slot) const;

private:
    QVBoxLayout* m_form = nullptr;
};
