#pragma once

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/Stepper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

// The controls of the editor's tabs, each reporting only what the user does (so that showing the
// working copy again never echoes back into it), and the calls that show a value in them.

// A menu of an enumeration's cases with their row texts.
template<typename E>
QComboBox* enumPicker(QWidget* parent, const QString& name,
                      std::initializer_list<std::pair<E, const char*>> rows, std::function<void(E)> picked)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const auto& [value, text] : rows)
        box->addItem(QString::fromUtf8(text), int(value));
    QObject::connect(box, &QComboBox::activated, box, [box, picked = std::move(picked)](int index) {
        picked(E(box->itemData(index).toInt()));
    });
    return box;
}

// Selects the row of the value; a value no row has selects none.
inline void selectData(QComboBox* box, const QVariant& value)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(value));
}

template<typename E>
void selectValue(QComboBox* box, E value)
{
    selectData(box, int(value));
}

inline QLineEdit* textField(QWidget* parent, const QString& name, const QString& placeholder,
                            std::function<void(const QString&)> edited)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    QObject::connect(field, &QLineEdit::textEdited, field, std::move(edited));
    return field;
}

inline void showText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

inline QCheckBox* toggle(QWidget* parent, const QString& name, const QString& text,
                         std::function<void(bool)> toggled)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    QObject::connect(box, &QCheckBox::clicked, box, std::move(toggled));
    return box;
}

inline void showChecked(QCheckBox* box, bool on)
{
    const QSignalBlocker block(box);
    box->setChecked(on);
}

// A stepper with its limits and step, reporting the user's presses.
inline Stepper* stepper(QWidget* parent, const QString& name, int minimum, int maximum, int step,
                        const QString& suffix, std::function<void(int)> changed)
{
    auto* box = new Stepper(parent, minimum, maximum, step);
    box->setObjectName(name);
    box->setSuffix(suffix);
    QObject::connect(box, &QSpinBox::valueChanged, box, std::move(changed));
    return box;
}

// Whether the rows of a list stand for the items, one for one and in order (both have an `id`).
template<typename Rows, typename Items>
bool sameIdentities(const Rows& rows, const Items& items)
{
    if (rows.size() != items.size())
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].id != items[i].id)
            return false;
    return true;
}

// Takes a list row off its page at once; the widget goes when the event that removed it (its own
// remove button's click) is done.
inline void dropRowLater(QWidget* row)
{
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

// Changes the entry of that id in one of the working copy's lists (logon steps, forwards).
template<typename T>
void editEntry(SessionEditorModel& model, QList<T> Session::*list, const QUuid& id,
               const std::function<void(T&)>& change)
{
    model.edit([&](Session& s) {
        for (T& entry : s.*list)
            if (entry.id == id)
                change(entry);
    });
}
