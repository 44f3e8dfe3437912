#pragma once

class ButtonBars;
class CommandLibrary;
class SessionLibrary;
class SheetRequests;
class TabsAndWindows;

// The sub-models the button-bar views read and change; they outlive every view.
struct BarModels
{
    ButtonBars& bars;
    CommandLibrary& commands;
    SessionLibrary& sessions;
    TabsAndWindows& tabs;
    SheetRequests& sheets;
};
