#pragma once

#include <QObject>

// Qt 6.4's text editors (QPlainTextEdit, QTextEdit) crash when they paste clipboard data without
// formats, which is what a clipboard nobody owns hands over: nothing copied since login, or the
// program that copied has quit. The guard, a filter on the whole application, takes such a paste
// (the paste keys, or a middle click of an empty selection) before it reaches the editor; there is
// nothing to paste then. Every other paste goes through untouched.
//
// Main thread; one for the application, removed with the object.
class EmptyPasteGuard : public QObject
{
public:
    explicit EmptyPasteGuard(QObject* parent = nullptr);
    ~EmptyPasteGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
