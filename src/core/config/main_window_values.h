#pragma once
// The main window's own values under the settings key: bounds, tool lists,
// view switches, confirmations, auto-save and the docked windows. Kept in
// the core so both front ends read and write the same values.
#include <cstdint>
#include <string>
#include <vector>

namespace quarrow {

class RegKey;

// A window that can float or sit in the bottom panel.
struct DockWindowValues {
    std::string Name;  // "WndProgress", "LogWindow", "wndSchedMan"
    bool Floating = false;
    bool HasBounds = false;  // the four bounds were stored
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct MainWindowValues {
    int32_t Left = 100, Top = 80, Width = 900, Height = 640;
    bool Maximized = false;
    std::vector<std::string> Browsers, Viewers, Editors;
    bool InternalBrowser = true;
    bool MessagesPanel = true;
    int32_t ProgressHeight = 53;
    int32_t PrTreeWidth = 272;
    bool AddressBar = true;
    bool ToolBar = true;
    bool pgProjects = true;
    bool pgMap = true;
    bool StatusBar = true;
    bool TextLabels = true;
    bool GrayButtons = true;
    int32_t ShowMode = 0;
    bool ConfirmExit = false;
    bool ConfirmDel = true;
    bool ShowOnStart = true;
    int32_t MapMode = 0;
    int32_t DblClkAction = 0;
    bool bAutoSave = true;
    int32_t iAutoSave = 5;
    bool SplashWindow = true;  // "Splash Window"
    bool ExtendUI = false;
    bool ExtendX = false;      // read only
    bool SmallIcons = false;
    int32_t TreeSelected = -1;
    // The address bar's "Servers:" choice, as a Project's RSrvsBx: 1 the
    // start server, 3 its domain, 0 all servers.
    int32_t AddrServers = 1;
    bool LVisible = false;
    bool SMVisible = false;
    DockWindowValues Progress{"WndProgress", false};
    DockWindowValues Log{"LogWindow", true};
    DockWindowValues SchedMan{"wndSchedMan", true};
    bool HasSchedMan = true;   // the schedule manager exists and is saved
    // Written on every save, never read.
    std::string LastRunPos;
    int32_t ProjectsWidth = 272;
};

// Reads the values from the open settings key; a missing value that the
// window writes back gets its current value written. Wrong types keep the
// default and add a message to problems.
void LoadMainWindowValues(MainWindowValues& v, RegKey& key, std::vector<std::string>* problems = nullptr);

// Writes what a save writes: the window values and the docked windows' state.
void SaveMainWindowValues(const MainWindowValues& v, RegKey& key);

// Splits and joins the tool lists (one entry per line).
std::vector<std::string> SplitToolList(const std::string& text);
std::string JoinToolList(const std::vector<std::string>& lines);

}  // namespace quarrow
