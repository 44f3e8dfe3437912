#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

// The application's identity and the notices it owes for the software it is built with: icon, name,
// version, copyright line and a link to the maker's site, then one block per library (its name and
// licence, a link to its project, and its copyright lines and licence text, selectable). The
// settings window's About pane and the Acknowledgements window show it.
//
// Main thread. The notices are resource files of the application (":/acknowledgements").
class AboutAcknowledgements : public QWidget
{
    Q_OBJECT
public:
    static constexpr int viewHeight = 520;

    struct Notice
    {
        QString name;
        QString license;
        QString url;
        QString text;
    };
    // The libraries, in the order shown: the terminal engine first.
    static QList<Notice> notices();

    explicit AboutAcknowledgements(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    QLabel* versionLabel() const { return m_version; }
    // The licence texts, one per notice.
    QList<QLabel*> noticeTexts() const { return m_noticeTexts; }

private:
    QLabel* m_version = nullptr;
    QList<QLabel*> m_noticeTexts;
};

// Shows the one Acknowledgements window (560 × 480), made and centred on the screen the first time;
// closing it only hides it, and it comes back where it was. It is raised and activated, which the
// window manager may decline for a window of an application that is not in front.
QWidget* showAcknowledgementsWindow();
