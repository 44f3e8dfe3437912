#include "gui/import/FailedHostsDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Button = AnsibleHelpers::FailedHostsAnswer::Button;

QList<AnsibleHelpers::FailedHost> hosts(int n)
{
    QList<AnsibleHelpers::FailedHost> list;
    for (int i = 0; i < n; ++i)
        list.append({{QStringLiteral("sw%1").arg(i + 1), 1, 0}, std::nullopt});
    return list;
}

TEST(FailedHostsDialog, TicksEveryHostAndAnswersWithTheButtonPressed)
{
    FailedHostsDialog dialog("Ansible — 2 of 5 hosts failed", "From the last PLAY RECAP in this tab.",
                             hosts(2));
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLabel*>("message")->text(), "Ansible — 2 of 5 hosts failed");
    ASSERT_EQ(dialog.boxes().size(), 2);
    EXPECT_EQ(dialog.boxes()[0]->text(), "sw1 — failed 1 · no session in Vornhelm");
    EXPECT_TRUE(dialog.boxes()[1]->isChecked());
    EXPECT_EQ(dialog.findChild<QScrollArea*>("hostList")->size(), QSize(460, 2 * 24 + 8));
    EXPECT_TRUE(dialog.button(Button::openTabs)->isDefault());
    QStringList titles;
    for (const Button which : {Button::openTabs, Button::runOnMany, Button::copyNames, Button::cancel})
        titles << dialog.button(which)->text();
    EXPECT_EQ(titles, QStringList({"Open Tabs", "Run on Many…", "Copy Names", "Cancel"}));

    dialog.boxes()[0]->setChecked(false);
    dialog.button(Button::copyNames)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.answer().button, Button::copyNames);
    EXPECT_EQ(dialog.answer().ticked, QList<bool>({false, true}));

    // Escape is Cancel; a long list scrolls within 300 points.
    FailedHostsDialog many("m", "i", hosts(40));
    many.show();
    EXPECT_EQ(many.findChild<QScrollArea*>("hostList")->height(), 300);
    QTest::keyClick(&many, Qt::Key_Escape);
    EXPECT_EQ(many.result(), QDialog::Rejected);
    EXPECT_EQ(many.answer().button, Button::cancel);
}

} // namespace
