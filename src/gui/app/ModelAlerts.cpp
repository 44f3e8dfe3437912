#include "gui/app/ModelAlerts.h"

#include "core/app/TabsAndWindows.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

void installModelAlerts(TabsAndWindows& tabs)
{
    TabsAndWindows::OpenHooks hooks = tabs.openHooks();
    hooks.alert = [](const QString& title, const QString& text, std::function<void()> dismissed) {
        auto* box = new QMessageBox(QMessageBox::Warning, QString(), title, QMessageBox::Ok,
                                    QApplication::activeWindow());
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(text);
        // The text may come from a system tool: never read as markup.
        if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box, &QDialog::finished, box, [dismissed = std::move(dismissed)] {
            if (dismissed)
                dismissed();
        });
        box->show();
    };
    tabs.setOpenHooks(std::move(hooks));
}
