#pragma once

#include <QLabel>

// One line of plain text cut in the middle when it does not fit ("/home/ann/…/configs"); the whole
// text is its tooltip. Main thread.
class MiddleElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit MiddleElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
};
