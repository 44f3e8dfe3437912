#pragma once

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <stdexcept>
#include <string>

// Reaching and typing into the editor's widgets as a user would.
namespace editortest {

template<typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromUtf8(name));
    if (!found)
        throw std::runtime_error(std::string("no widget ") + name);
    return found;
}

// Types into a field, one key at a time, after what it holds.
inline void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
}

// Replaces what the field holds by typing.
inline void replaceText(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Picks a menu entry as a user does; false when there is no such entry.
inline bool choose(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    return true;
}

// The texts of a menu's rows, separators left out.
inline QStringList itemTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        if (!box->itemText(i).isEmpty())
            texts.append(box->itemText(i));
    return texts;
}

// Whether the form row of a field shows (whichever form up its parents holds it).
inline bool rowShown(QWidget* field)
{
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget())
        if (auto* form = qobject_cast<QFormLayout*>(w->layout()); form && form->indexOf(field) >= 0)
            return form->isRowVisible(field);
    return false;
}

// Selects the editor tab with that label, as a click on it would; the labels of the tab bar.
inline void selectTab(QWidget& editor, const QString& label)
{
    auto* tabs = child<QTabWidget>(editor, "editorTabs");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == label)
            tabs->setCurrentIndex(i);
}

inline QStringList tabLabels(QWidget& editor)
{
    auto* tabs = child<QTabWidget>(editor, "editorTabs");
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i)
        labels.append(tabs->tabText(i));
    return labels;
}

} // namespace editortest
