/*
 * Holds the program-wide template list (Templates, DTemplateIndex and the DefaultTemplate pointer
 * into it) and moves it between memory, the template file and the old registry settings.
 * LoadOrMigrateTemplates reads the file through TemplateFileIn and ReadTemplateText, keeping a
 * copy of a damaged file. With no file, it builds a factory template from the "Defaults" subkey.
 * SaveTemplates turns the list into text with TemplateText and writes it through a temporary file
 * and a rename. SetDefaultTemplate follows each change of the list, so DefaultTemplate points into
 * it.
 */
#include "projects/templates.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text_lines.h"
#include "projects/object_stream.h"
#include "projects/project.h"
#include "projects/project_encodings.h"
#include "projects/stream_backup.h"

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace quarrow {

std::vector<std::unique_ptr<TDClass>> Templates;
int DTemplateIndex = -1;

void SetDefaultTemplate(int index) {
    // An out-of-range index falls back to the first template, or to -1 when the list is empty:
    // index 5 with three templates gives 0.
    if (index < 0 || index >= static_cast<int>(Templates.size())) index = Templates.empty() ? -1 : 0;
    DTemplateIndex = index;
    DefaultTemplate = index >= 0 ? Templates[static_cast<size_t>(index)].get() : nullptr;
}

void ClearTemplates() {
    // Nulled before the list is cleared, so DefaultTemplate never points at a destroyed template.
    DefaultTemplate = nullptr;
    DTemplateIndex = -1;
    Templates.clear();
}

namespace {

std::unique_ptr<TDClass> factoryTemplate() {
    auto t = std::make_unique<TDClass>();
    t->ResetToDefaults();
    return t;
}

// Takes the values of the old "Defaults" subkey into a template. Each value
// is optional; one of the wrong type is skipped.
void readDefaultsKey(const RegKey& k, TDClass& t) {
    // A skipped value leaves the field at the default set by factoryTemplate; the catch keeps one
    // failing read from stopping the values after it.
    auto take = [&](const char* name, const std::function<void()>& read) {
        if (!k.ValueExists(name)) return;
        try {
            read();
        } catch (const ERegistryException&) {
        }
    };
    auto str = [&](const char* name, std::string& field) { take(name, [&] { field = k.ReadString(name); }); };
    auto num = [&](const char* name, int32_t& field) { take(name, [&] { field = k.ReadInteger(name); }); };
    auto flag = [&](const char* name, bool& field) { take(name, [&] { field = k.ReadBool(name); }); };
    auto lines = [&](const char* name, std::vector<std::string>& field) {
        take(name, [&] { field = SplitLines(k.ReadString(name)); });
    };

    str("Img", t.Img);
    str("Srv", t.Srv);
    // Lev may be stored as text or as a number; text is trimmed and parsed, so " 3 " gives 3, and
    // text that is no number leaves Lev as it was.
    take("Lev", [&] {
        if (k.GetDataType("Lev") == RegDataType::String) {
            bool ok = false;
            const int v = QString::fromStdString(k.ReadString("Lev")).trimmed().toInt(&ok);
            if (ok) t.Lev = v;
        } else {
            t.Lev = k.ReadInteger("Lev");
        }
    });
    num("When", t.When);
    num("Hour", t.Hour);
    num("Minute", t.Minute);
    num("Weekday", t.Weekday);
    num("Day", t.Day);
    num("Month", t.Month);
    str("Usr", t.User);
    str("Psw", t.Psw);
    flag("ThisWay", t.ThisWay);
    flag("LimBSize", t.LimBSize);
    flag("LimBTSize", t.LimBTSize);
    flag("LimBNumber", t.LimBNumber);
    num("LimSize", t.LimSize);
    num("LimTSize", t.LimTSize);
    num("LimNumber", t.LimNumber);
    flag("EnableScript", t.EnableScript);
    flag("EnableJava", t.EnableJava);
    flag("SrvImg", t.SrvImg);
    num("FMGroup", t.FMGroup);
    num("FM3Lev", t.FM3Lev);
    flag("LTranslate", t.LTranslate);
    num("LTMethod", t.LTMethod);
    flag("Once", t.Once);
    num("pswMethod", t.pswMethod);

    static const char* const kExts[] = {"FTText.Exts", "FTImages.Exts", "FTVideo.Exts",
                                        "FTAudio.Exts", "FTArchive.Exts", "FTUDef.Exts"};
    // There are six extension lists but seven flag sets, since FTOther has flags only; index i is
    // the same file type in both tables and in FileTypes.
    for (int i = 0; i < 6; ++i) str(kExts[i], t.FileTypes[i].Exts);
    static const char* const kFlags[] = {"FTText.B", "FTImages.B", "FTVideo.B", "FTAudio.B",
                                         "FTArchive.B", "FTUDef.B", "FTOther.B"};
    for (int i = 0; i < 7; ++i) take(kFlags[i], [&] { DecodeFlagSet(k.ReadString(kFlags[i]), t.FileTypes[i]); });
    // FTSizes is one string for all file types, decoded into the whole FileTypes array.
    take("FTSizes", [&] { DecodeSizes(k.ReadString("FTSizes"), t.FileTypes); });

    num("RSrvsBx", t.RSrvsBx);
    num("RPathBx", t.RPathBx);
    num("RFileBx", t.RFileBx);
    lines("RSrvsIn", t.RSrvsIn);
    lines("RSrvsEx", t.RSrvsEx);
    lines("RPathIn", t.RPathIn);
    lines("RPathEx", t.RPathEx);
    lines("RFileIn", t.RFileIn);
    lines("RFileEx", t.RFileEx);
    num("RProt", t.RProt);
}

}  // namespace

std::string TemplateFileIn(const std::string& dir) {
    // Template.dat wins; Template.$$$ is read only when it is the sole copy, as after a write that
    // stopped before its rename.
    for (const char* name : {kTemplateFile, kTemplateTempFile}) {
        const std::string file = JoinPath(dir, name);
        if (PathExists(file)) return file;
    }
    return {};
}

void ReadTemplateText(TemplateList& list, std::string text, std::vector<std::string>& problems) {
    try {
        TTextStream stream(std::move(text));
        stream.SetLenientIntegers(true);
        // Without the key, DefaultIndex stays 0, the first template.
        if (stream.HasKey("DTemplate")) list.DefaultIndex = stream.ReadInteger("DTemplate");
        while (!stream.AtEnd()) {
            std::unique_ptr<TClass> obj = stream.ReadObject();
            // Objects of any other type are read past and dropped.
            if (auto project = TakeAs<TDClass>(obj)) list.Items.push_back(std::move(project));
        }
        // When the stream throws, its own problem list is not copied; the exception text stands
        // for it, and templates read before the throw stay in list.
        problems.insert(problems.end(), stream.Problems().begin(), stream.Problems().end());
    } catch (const std::exception& e) {
        problems.push_back(e.what());
    }
}

std::string TemplateText(const std::vector<std::unique_ptr<TDClass>>& templates, int defaultIndex) {
    TTextStream stream;
    stream.WriteCount(static_cast<int>(templates.size()));
    stream.WriteInteger("DTemplate", defaultIndex);
    for (const auto& t : templates) stream.WriteObject(*t);
    return stream.Text();
}

bool LoadTemplates(const std::string& dir, std::vector<std::string>* problems, StoredFileRead* read) {
    StoredFileRead found;
    found.File = TemplateFileIn(dir);
    // Nothing is cleared on this path, so the caller can migrate instead.
    if (found.File.empty()) {
        if (read) *read = found;
        return false;
    }

    // From here the old list is gone even when the file cannot be read; a read error or a file
    // without templates ends with the single factory template.
    ClearTemplates();
    TemplateList list;
    std::string bytes;
    if (const int err = ReadWholeFile(found.File, bytes); err != 0) {
        found.Problems.push_back("the file cannot be read: " + ErrorText(err));
    } else {
        found.Digest = StoredFileDigest(bytes);
        ReadTemplateText(list, std::move(bytes), found.Problems);
        // The copy is taken before the program can save over the damaged file.
        if (found.Damaged()) found.DamagedCopy = KeepDamagedCopy(found.File);
    }
    Templates = std::move(list.Items);
    // New Projects are built from the default template, so one must exist.
    if (Templates.empty()) Templates.push_back(factoryTemplate());
    SetDefaultTemplate(list.DefaultIndex);
    if (problems) problems->insert(problems->end(), found.Problems.begin(), found.Problems.end());
    if (read) *read = std::move(found);
    return true;
}

void MigrateTemplates(RegKey& settingsKey) {
    ClearTemplates();
    Templates.push_back(factoryTemplate());
    SetDefaultTemplate(0);
    if (auto defaults = settingsKey.OpenKey("Defaults", false)) {
        TDClass& t = *Templates.front();
        t.Caption = "Defaults";
        readDefaultsKey(*defaults, t);
        // Deleting the subkey keeps its values from being applied again at a later start.
        settingsKey.DeleteKey("Defaults");
    }
}

void LoadOrMigrateTemplates(const std::string& dir, RegKey& settingsKey, std::vector<std::string>* problems) {
    if (!LoadTemplates(dir, problems)) MigrateTemplates(settingsKey);
}

bool WriteTemplateText(const std::string& text, const std::string& dir) {
    const std::string dat = JoinPath(dir, kTemplateFile);
    const std::string tmp = JoinPath(dir, kTemplateTempFile);
    // If a previous write stopped after writing Template.$$$ but before the rename, that file is
    // the only copy; it is put in place first because the write below overwrites Template.$$$.
    if (!FileExists(dat) && FileExists(tmp)) std::rename(tmp.c_str(), dat.c_str());
    // On failure the partial temporary file is removed and Template.dat is left as it was.
    if (!WriteWholeFile(tmp, text, 0600)) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), dat.c_str()) != 0) return false;
    // Flushes the directory so the rename itself survives a crash.
    SyncDirectory(dir);
    return true;
}

bool SaveTemplates(const std::string& dir) { return WriteTemplateText(TemplateText(Templates, DTemplateIndex), dir); }

}  // namespace quarrow
