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
    if (index < 0 || index >= static_cast<int>(Templates.size())) index = Templates.empty() ? -1 : 0;
    DTemplateIndex = index;
    DefaultTemplate = index >= 0 ? Templates[static_cast<size_t>(index)].get() : nullptr;
}

void ClearTemplates() {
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
    for (int i = 0; i < 6; ++i) str(kExts[i], t.FileTypes[i].Exts);
    static const char* const kFlags[] = {"FTText.B", "FTImages.B", "FTVideo.B", "FTAudio.B",
                                         "FTArchive.B", "FTUDef.B", "FTOther.B"};
    for (int i = 0; i < 7; ++i) take(kFlags[i], [&] { DecodeFlagSet(k.ReadString(kFlags[i]), t.FileTypes[i]); });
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

bool LoadTemplates(const std::string& dir, std::vector<std::string>* problems) {
    std::string file = JoinPath(dir, kTemplateFile);
    if (!FileExists(file)) {
        file = JoinPath(dir, kTemplateTempFile);
        if (!FileExists(file)) return false;
    }

    ClearTemplates();
    int index = 0;
    std::vector<std::string> found;
    try {
        TNewStream stream(file, false);
        stream.SetLenientIntegers(true);
        if (stream.HasKey("DTemplate")) index = stream.ReadInteger("DTemplate");
        while (!stream.AtEnd()) {
            std::unique_ptr<TClass> obj = stream.ReadObject();
            if (auto* project = dynamic_cast<TDClass*>(obj.get())) {
                obj.release();
                Templates.emplace_back(project);
            }
        }
        found = stream.Problems();
    } catch (const std::exception& e) {
        found.push_back(e.what());
    }

    if (!found.empty()) {
        const std::string copy = KeepDamagedCopy(file);
        std::fprintf(stderr, "Quarrow: the template file %s has %zu problem(s); read what could be read%s%s\n",
                     file.c_str(), found.size(), copy.empty() ? "" : ", a copy was kept as ", copy.c_str());
        for (const std::string& p : found) std::fprintf(stderr, "  %s\n", p.c_str());
        if (problems) problems->insert(problems->end(), found.begin(), found.end());
    }
    // New Projects are built from the default template, so one must exist.
    if (Templates.empty()) Templates.push_back(factoryTemplate());
    SetDefaultTemplate(index);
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
        settingsKey.DeleteKey("Defaults");
    }
}

void LoadOrMigrateTemplates(const std::string& dir, RegKey& settingsKey, std::vector<std::string>* problems) {
    if (!LoadTemplates(dir, problems)) MigrateTemplates(settingsKey);
}

bool SaveTemplates(const std::string& dir) {
    const std::string dat = JoinPath(dir, kTemplateFile);
    const std::string tmp = JoinPath(dir, kTemplateTempFile);
    if (!FileExists(dat) && FileExists(tmp)) std::rename(tmp.c_str(), dat.c_str());
    try {
        TNewStream stream(tmp, true);
        stream.WriteCount(static_cast<int>(Templates.size()));
        stream.WriteInteger("DTemplate", DTemplateIndex);
        for (const auto& t : Templates) stream.WriteObject(*t);
        if (!stream.Close()) throw std::runtime_error("write failed");
    } catch (const std::exception&) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFile(tmp);
    std::rename(tmp.c_str(), dat.c_str());
    SyncDirectory(dir);
    return true;
}

}  // namespace quarrow
