/*
 * Loads and saves the main window's settings against an open registry key. Each loaded value goes
 * through a small reader (intVal, boolVal, listVal, loadDock) that runs inside guarded, so a
 * registry exception for one value is recorded and the rest still load. LoadMainWindowValues reads
 * into a MainWindowValues whose fields already hold defaults, and can write those defaults back
 * for missing values. SaveMainWindowValues writes a different set of names: it adds ProjectsWidth
 * and LastRunPos and leaves out ExtendX.
 */
#include "config/main_window_values.h"

#include "platform/registry.h"
#include "platform/text_lines.h"

#include <functional>

namespace quarrow {

// Both tool-list helpers only wrap SplitLines and JoinLines, so the stored format of the three
// lists is decided in one place.
std::vector<std::string> SplitToolList(const std::string& text) { return SplitLines(text); }

std::string JoinToolList(const std::vector<std::string>& lines) { return JoinLines(lines); }

namespace {

// Runs one read; a value of the wrong type keeps its default.
void guarded(const std::function<void()>& read, std::vector<std::string>* problems) {
    // Only ERegistryException is caught; other exceptions pass to the caller. With problems null
    // the failure is silent, and the field keeps what it held before.
    try {
        read();
    } catch (const ERegistryException& e) {
        if (problems) problems->push_back(e.what());
    }
}

void intVal(RegKey& k, const char* name, int32_t& field, bool writeIfMissing, std::vector<std::string>* p) {
    guarded([&] {
        // A failed read leaves field unassigned, so it keeps the struct's default; a missing value
        // is written only when writeIfMissing is set.
        if (k.ValueExists(name)) field = k.ReadInteger(name);
        else if (writeIfMissing) k.WriteInteger(name, field);
    }, p);
}

void boolVal(RegKey& k, const char* name, bool& field, bool writeIfMissing, std::vector<std::string>* p) {
    guarded([&] {
        if (k.ValueExists(name)) field = k.ReadBool(name);
        else if (writeIfMissing) k.WriteBool(name, field);
    }, p);
}

void listVal(RegKey& k, const char* name, std::vector<std::string>& field, std::vector<std::string>* p) {
    guarded([&] {
        // Unlike intVal and boolVal, a missing list is always written, as lines joined by
        // JoinToolList.
        if (k.ValueExists(name)) field = SplitToolList(k.ReadString(name));
        else k.WriteString(name, JoinToolList(field));
    }, p);
}

void loadDock(RegKey& k, DockWindowValues& w, std::vector<std::string>* p) {
    // A missing Floating value is not written here; only a save stores it.
    boolVal(k, (w.Name + ".Floating").c_str(), w.Floating, false, p);
    const std::string names[4] = {w.Name + ".Left", w.Name + ".Top", w.Name + ".Width", w.Name + ".Height"};
    int32_t* fields[4] = {&w.Left, &w.Top, &w.Width, &w.Height};
    // HasBounds is true only when all four names exist. A value that exists but throws on reading
    // still counts and leaves its field unchanged. Missing bounds are not written back.
    bool all = true;
    for (int i = 0; i < 4; ++i) {
        if (!k.ValueExists(names[i])) {
            all = false;
            continue;
        }
        // i is captured by reference, which holds because guarded runs the lambda before the loop
        // moves on.
        guarded([&] { *fields[i] = k.ReadInteger(names[i]); }, p);
    }
    w.HasBounds = all;
}

void saveDock(RegKey& k, const DockWindowValues& w) {
    // All five names are written even when HasBounds is false, so the next load finds every bound.
    k.WriteBool(w.Name + ".Floating", w.Floating);
    k.WriteInteger(w.Name + ".Left", w.Left);
    k.WriteInteger(w.Name + ".Top", w.Top);
    k.WriteInteger(w.Name + ".Width", w.Width);
    k.WriteInteger(w.Name + ".Height", w.Height);
}

}  // namespace

void LoadMainWindowValues(MainWindowValues& v, RegKey& k, std::vector<std::string>* p) {
    // Missing bounds and switches get the struct's defaults written back. ExtendX, LVisible,
    // SMVisible and AddrServers (false in the call) are read when present but never created here.
    intVal(k, "Left", v.Left, true, p);
    intVal(k, "Top", v.Top, true, p);
    intVal(k, "Width", v.Width, true, p);
    intVal(k, "Height", v.Height, true, p);
    boolVal(k, "Maximized", v.Maximized, true, p);
    listVal(k, "Browsers", v.Browsers, p);
    listVal(k, "Viewers", v.Viewers, p);
    listVal(k, "Editors", v.Editors, p);
    boolVal(k, "InternalBrowser", v.InternalBrowser, true, p);
    boolVal(k, "MessagesPanel", v.MessagesPanel, true, p);
    intVal(k, "ProgressHeight", v.ProgressHeight, true, p);
    intVal(k, "PrTreeWidth", v.PrTreeWidth, true, p);
    boolVal(k, "AddressBar", v.AddressBar, true, p);
    boolVal(k, "ToolBar", v.ToolBar, true, p);
    boolVal(k, "pgProjects", v.pgProjects, true, p);
    boolVal(k, "pgMap", v.pgMap, true, p);
    boolVal(k, "StatusBar", v.StatusBar, true, p);
    boolVal(k, "TextLabels", v.TextLabels, true, p);
    boolVal(k, "GrayButtons", v.GrayButtons, true, p);
    intVal(k, "ShowMode", v.ShowMode, true, p);
    boolVal(k, "ConfirmExit", v.ConfirmExit, true, p);
    boolVal(k, "ConfirmDel", v.ConfirmDel, true, p);
    boolVal(k, "ShowOnStart", v.ShowOnStart, true, p);
    intVal(k, "MapMode", v.MapMode, true, p);
    intVal(k, "DblClkAction", v.DblClkAction, true, p);
    boolVal(k, "bAutoSave", v.bAutoSave, true, p);
    intVal(k, "iAutoSave", v.iAutoSave, true, p);
    boolVal(k, "Splash Window", v.SplashWindow, true, p);
    boolVal(k, "ExtendUI", v.ExtendUI, true, p);
    boolVal(k, "ExtendX", v.ExtendX, false, p);
    boolVal(k, "SmallIcons", v.SmallIcons, true, p);
    intVal(k, "TreeSelected", v.TreeSelected, true, p);
    boolVal(k, "LVisible", v.LVisible, false, p);
    boolVal(k, "SMVisible", v.SMVisible, false, p);
    intVal(k, "AddrServers", v.AddrServers, false, p);
    // The docked windows come last; their value names carry the DockWindowValues name as a prefix,
    // as in "LogWindow.Left".
    loadDock(k, v.Progress, p);
    loadDock(k, v.Log, p);
    loadDock(k, v.SchedMan, p);
}

void SaveMainWindowValues(const MainWindowValues& v, RegKey& k) {
    k.WriteInteger("Left", v.Left);
    k.WriteInteger("Top", v.Top);
    k.WriteInteger("Width", v.Width);
    k.WriteInteger("Height", v.Height);
    k.WriteString("Browsers", JoinToolList(v.Browsers));
    k.WriteString("Viewers", JoinToolList(v.Viewers));
    k.WriteString("Editors", JoinToolList(v.Editors));
    k.WriteBool("InternalBrowser", v.InternalBrowser);
    k.WriteBool("MessagesPanel", v.MessagesPanel);
    // ProjectsWidth and LastRunPos are written on each save but are not read by
    // LoadMainWindowValues.
    k.WriteInteger("ProjectsWidth", v.ProjectsWidth);
    k.WriteInteger("ProgressHeight", v.ProgressHeight);
    k.WriteInteger("PrTreeWidth", v.PrTreeWidth);
    k.WriteBool("AddressBar", v.AddressBar);
    k.WriteBool("ToolBar", v.ToolBar);
    k.WriteBool("pgProjects", v.pgProjects);
    k.WriteBool("pgMap", v.pgMap);
    k.WriteInteger("ShowMode", v.ShowMode);
    k.WriteBool("ConfirmDel", v.ConfirmDel);
    k.WriteBool("ConfirmExit", v.ConfirmExit);
    k.WriteBool("ShowOnStart", v.ShowOnStart);
    k.WriteInteger("MapMode", v.MapMode);
    k.WriteBool("StatusBar", v.StatusBar);
    k.WriteInteger("DblClkAction", v.DblClkAction);
    k.WriteBool("bAutoSave", v.bAutoSave);
    k.WriteInteger("iAutoSave", v.iAutoSave);
    k.WriteBool("Splash Window", v.SplashWindow);
    k.WriteBool("LVisible", v.LVisible);
    k.WriteBool("SMVisible", v.SMVisible);
    k.WriteBool("ExtendUI", v.ExtendUI);
    k.WriteString("LastRunPos", v.LastRunPos);
    k.WriteBool("TextLabels", v.TextLabels);
    k.WriteBool("GrayButtons", v.GrayButtons);
    k.WriteBool("Maximized", v.Maximized);
    k.WriteBool("SmallIcons", v.SmallIcons);
    k.WriteInteger("TreeSelected", v.TreeSelected);
    k.WriteInteger("AddrServers", v.AddrServers);
    saveDock(k, v.Progress);
    saveDock(k, v.Log);
    // Without the schedule manager its five values are not written, and whatever the key already
    // held for it stays.
    if (v.HasSchedMan) saveDock(k, v.SchedMan);
}

}  // namespace quarrow
