#pragma once

#include "core/platform/SettingKeys.h"

#include <QString>

#include <functional>

class Defaults;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces the settings panes are built of: a grouped form of sections, each a box with an
// optional header and rows inside, and controls bound to a settings key. A bound control writes its
// key the moment the user changes it and follows the key when something else changes it.
// Main thread; the Defaults outlive the controls.
namespace settingsform {

// A section of the form: a box with the header (none when empty) holding a form layout.
QFormLayout* addSection(QVBoxLayout* form, const QString& header);
QGroupBox* sectionBox(QFormLayout* section);

// Caption-size text in the secondary colour, on a row of its own.
QLabel* addCaption(QFormLayout* section, const QString& text);

// A toggle bound to a Bool setting (its default when absent); with a caption, the caption stands
// under the title as the second line of its label. `indent` pixels from the leading edge.
QCheckBox* addToggle(QFormLayout* section, Defaults& defaults, const SettingKey<bool>& setting,
                     const QString& title, const QString& caption = {}, int indent = 0);

// A picker of texts bound to a String setting (its default when absent): entries (value, title). A
// stored text that names no entry shows no selection and is left as it is.
QComboBox* addPicker(QFormLayout* section, Defaults& defaults, const SettingKey<QString>& setting,
                     const QString& title, const QList<std::pair<QString, QString>>& entries,
                     std::function<void(const QString&)> picked = {});

} // namespace settingsform
