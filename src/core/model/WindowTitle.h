#pragma once

#include <QString>

#include <optional>

// What a main window needs of its selected tab for its title.
struct TabTitleInfo
{
    QString title;
    QString remoteTitle;
    QString addressLine;
    bool operator==(const TabTitleInfo&) const = default;
};

struct WindowTitle
{
    QString title;
    QString subtitle;
    bool operator==(const WindowTitle&) const = default;
};

// The title is the selected tab's name, the subtitle its remote title or else its session's address;
// a window without a selected tab shows the product name and tagline.
inline WindowTitle windowTitleFor(const std::optional<TabTitleInfo>& tab)
{
    if (!tab)
        return {QStringLiteral("Vornhelm"), QStringLiteral("Terminal & Remote Sessions")};
    return {tab->title, tab->remoteTitle.isEmpty() ? tab->addressLine : tab->remoteTitle};
}
